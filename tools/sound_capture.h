// korvane-run's recording of the mixed samples (--sound-out, --wav).
#pragma once

// Either path may be null. Enables the headless audio device.
bool SoundCapture_Open(const char* raw_path, const char* wav_path);
void SoundCapture_Close();
