// The core's host (host_core.h): images in memory, no events, a stand-in
// audio device.
#include "libretro/host_core.h"

#include <cstdlib>
#include <cstring>

#include "host/host.h"

namespace {

uint8_t* Pixels;
uint32_t* PixelsRGB;
int Width;
uint8_t Keys[KEY_COUNT];
const char* Error = "";

// The scanline machine's callback and a device buffer for it to fill.
constexpr int DEVICE_MAX = 4096;
HostAudioCallback AudioCb;
int DeviceLen;
uint8_t DeviceBuffer[DEVICE_MAX];
bool AudioRunning;
bool AudioMuted;

template <class T>
bool NewImage(T*& image, int w, int h) {
  CoreHost_Release();
  image = static_cast<T*>(calloc(size_t(w) * size_t(h), sizeof(T)));
  if (!image) {
    Error = "out of memory";
    return false;
  }
  Width = w;
  return true;
}

}  // namespace

const uint8_t* CoreHost_Image() { return Pixels; }

void CoreHost_Release() {
  free(Pixels);
  free(PixelsRGB);
  Pixels = nullptr;
  PixelsRGB = nullptr;
  Width = 0;
  AudioCb = nullptr;
  AudioRunning = AudioMuted = false;
}

const char* Host_Error() { return Error; }
bool Host_VideoInit() { return true; }
bool Host_UsableDisplay(int&, int&) { return false; }
bool Host_OpenWindow(int w, int h, int) { return w > 0 && h > 0 && NewImage(Pixels, w, h); }
bool Host_OpenWindowRGB(int w, int h, int) { return w > 0 && h > 0 && NewImage(PixelsRGB, w, h); }
uint32_t* Host_PixelsRGB() { return PixelsRGB; }
int Host_PitchRGB() { return Width; }
bool Host_ShowsFrames() { return false; }
// The core maps the codes to colours itself (entries 128-191).
void Host_SetColors(const uint8_t*, int, int) {}
uint8_t* Host_Pixels() { return Pixels; }
int Host_Pitch() { return Width; }
void Host_UpdateWindow() {}
void Host_WarpAndHideMouse(int, int) {}
void Host_SetCaption(const char*, const char*) {}
void Host_ToggleFullscreen() {}

HostEvents Host_PumpEvents() { return {}; }
const uint8_t* Host_KeyState() { return Keys; }
uint8_t Host_PadButtons(int) { return 0; }
const char* Host_TakeDroppedFile() { return nullptr; }

bool Host_OpenAudio(int, int samples, HostAudioCallback cb) {
  if (samples <= 0 || samples > DEVICE_MAX) {
    Error = "unsupported buffer length";
    return false;
  }
  AudioCb = cb;
  DeviceLen = samples;
  AudioRunning = false;
  AudioMuted = false;
  return true;
}
void Host_PauseAudio(int pause_on) { AudioRunning = AudioCb && !pause_on; }
void Host_MuteAudio(bool on) { AudioMuted = on; }
// The machine waits for the device to take its ring: the stand-in takes it
// now. The core sends each frame's samples itself.
void Host_AudioWait() {
  if (AudioRunning && !AudioMuted) AudioCb(nullptr, DeviceBuffer, DeviceLen);
}

bool Host_OpenAudioQueue(int) { return true; }
void Host_QueueAudio(const int16_t*, int) {}
uint32_t Host_QueuedAudio() { return 0; }
void Host_SetVolume(int) {}  // the frontend has its own
void Host_Quit() {}
