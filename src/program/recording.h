// The window program's -record and -play: recordings made and played at the
// frame-start seam (FrameInput_Hook), in the format korvane-run --input
// replays (program/script.h).
//
// Recording writes what the machine took at each frame start: the masks
// whenever they change (as of the call that lets the frame run, so pause
// does not matter), each save and load that was carried out, with the
// counter just before it, and the counter at quit. Playing hands the file's
// masks and actions to the machine instead of the user's until its end
// line; then the keyboard and gamepads are live again. Both together record
// the played part and what follows.
#pragma once
#include <cstdint>
#include <string>

#include "program/frame_start.h"

// Reads the recording to play. False with the reader's message printed.
bool Recording_Play(const char* path);
// After the load: false (the reason printed) when the recording's replay
// line names another region than the running machine's.
bool Recording_CheckRegion();
// The recording Recording_Play read (null: none), and the battery memory
// it starts from, which its replay line names ("": none).
const char* Recording_PlayPath();
const std::string& Recording_StartBattery();
// A recording is being played (its keys stand for the user's).
bool Recording_Playing();
// The rewind took the machine back to frame start `frame`: the recording
// is cut back to where it stood then, so it replays what was finally
// played.
void Recording_CutBack(uint32_t frame);
// Another cartridge was dropped on the window: the recording ends with
// its end line, and nothing more is written.
void Recording_EndForDrop();
// Creates the recording file. False with the reason printed.
bool Recording_Record(const char* path);
// Once the machine is built: notes in the recording how to replay it (the
// options in effect) and installs the hook, if either of the above was
// called.
void Recording_Begin();
// The hook: carries out the decision's saves and loads itself, so that each
// is written with the counter it acted at.
void Recording_Hook(FrameInput& in);
// After the run: the end line, if the quit did not write it (the machine
// stopped otherwise). True unless a write of the recording failed.
bool Recording_Finish();
