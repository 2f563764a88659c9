// Handlers of the interpreter's own commands, placed in the opcode table
// (app/handler_table.cpp). Each returns 0 to go on or -1 to yield (also after
// a report).
#pragma once

namespace nv {

// Control flow.
int HandleIf();         // IF
int HandleElse();       // ELSE (ELSE and ELSE-IF)
int HandleElseJump();   // ELSE_JUMP
int HandleIfEnd();      // IF_END
int HandleIfExit();     // IF_EXIT
int HandleIfRepeat();   // IF_REPEAT
int HandleLoop();       // LOOP
int HandleLoopEnd();    // LOOP_END
int HandleBreak();      // BREAK
int HandleContinue();   // CONTINUE
int HandleJump();       // JUMP
int HandleCall();       // CALL
int HandleReturn();     // RETURN
int HandleLabelTest();  // LABEL_TEST
int HandleEnd();        // END

// Waits and timers.
int HandleWait();          // WAIT
int HandleTimerControl();  // TIMER_CONTROL

// Tasks.
int HandleTask();        // TASK
int HandleTaskDelete();  // TASK_DELETE
int HandleTaskInfo();    // TASK_INFO

}  // namespace nv
