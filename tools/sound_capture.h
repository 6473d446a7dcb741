// korvane-run's recording of the mixed samples (--sound-out, --wav).
#pragma once

class Machine;

// Either path may be null. The scanline machine's samples (unsigned 8-bit
// mono at 22025 Hz) come through Sound_Tap, with the headless audio device
// enabled; with s16, the accurate machine's (signed 16-bit mono at 48000
// Hz) are taken by SoundCapture_Frame after every frame.
bool SoundCapture_Open(const char* raw_path, const char* wav_path, bool s16);
void SoundCapture_Frame(Machine& m);
void SoundCapture_Close();
