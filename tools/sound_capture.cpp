// STUB: replaced with the sound work.
#include "sound_capture.h"
bool SoundCapture_Open(const char*, const char*) { return false; }
void SoundCapture_Close() {}
