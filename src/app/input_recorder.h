// Session recording (`nvrun --record-input FILE`): the player's input as
// the engine saw it, frame by frame, written in the --input format
// (sys/headless/input_script.h), so that a session played in a window
// replays headless with `--headless --fixed-clock --input FILE`.
//
// What is recorded, for the frame about to run: every change of the key
// and mouse-button states the frame samples (keys as "KEY down|up", buttons
// as "button left|right|middle down|up"), the cursor in the main window's
// logical coordinates ("mouse X Y"), wheel notches, the close box, and the
// answers of message boxes ("answer WORD", in order). The engine runs on the
// fixed clock meanwhile (RunOptions: --record-input implies --fixed-clock),
// so the replay's clock, random numbers and frames are the recording's; the
// window still paces its frames in real time (PaceRealTime).
#pragma once

#include <cstdint>
#include <string>

namespace nv {

// Creates FILE (its first lines say how to replay it) and puts the recorder
// between the system layer and the engine: the event handler and the
// message boxes. Call after the host has started. False with `error` set
// when the file cannot be written.
bool OpenInputRecording(const std::string& path, const std::string& replayHint, std::string* error);

// Records the input of `frame` (the frame about to run; the loop has pumped
// the events and sampled the input for it).
void RecordFrameInput(uint64_t frame);

// Sleeps on the wall clock until the fixed clock's time since the first
// frame has passed in reality too.
void PaceRealTime();

// Flushes and closes the file and takes the recorder out again.
void CloseInputRecording();

bool InputRecordingActive();

}  // namespace nv
