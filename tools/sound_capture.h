// korvane-run's recording of the mixed samples (--sound-out, --wav).
#pragma once
#include <string>

class Machine;
struct MachineInfo;

// Either path may be null. In the machine's format at its rate: a ring's
// samples (the scanline machine's unsigned 8-bit mono at 22025 Hz) come
// through Sound_Tap, with the headless audio device enabled; a queue's (the
// accurate machine's signed 16-bit mono at 48000 Hz) are taken by
// SoundCapture_Frame after every frame.
// The files are written beside their targets (program/outfile.h). False with
// "PATH: reason" in `why`.
bool SoundCapture_Open(const char* raw_path, const char* wav_path, const MachineInfo& machine, std::string& why);
void SoundCapture_Frame(Machine& m);
// Puts the files in place (`keep`) or removes them (a run that failed at
// start-up). False with "PATH: reason" when a write failed.
bool SoundCapture_Close(bool keep, std::string& why);
