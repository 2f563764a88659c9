// Handlers of the interpreter's own commands, placed in the opcode table by
// FillHandlerTable. Each returns 0 to go on or -1 to yield (also after a
// report).
#pragma once

namespace nv {

// Control flow.
int HandleIf();         // 30
int HandleElse();       // 11 (ELSE and ELSE-IF)
int HandleElseJump();   // 31
int HandleIfEnd();      // 34
int HandleIfExit();     // 32
int HandleIfRepeat();   // 33
int HandleLoop();       // 41
int HandleLoopEnd();    // 44
int HandleBreak();      // 42
int HandleContinue();   // 43
int HandleJump();       // 28
int HandleCall();       // 29
int HandleReturn();     // 62
int HandleLabelTest();  // 38
int HandleEnd();        // 12

// Waits and timers.
int HandleWait();          // 86
int HandleTimerControl();  // 76

// Tasks.
int HandleTask();        // 77
int HandleTaskDelete();  // 78
int HandleTaskInfo();    // 79

}  // namespace nv
