// Headless host: the same machine with no window, no keyboard and, unless a
// runner asks for one, no audio device.
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "host/headless.h"

void (*Headless_FrameHook)() = nullptr;

namespace {

uint8_t key_state[KEY_COUNT];
uint8_t pad_buttons[2];
uint8_t* pixels;
uint32_t* rgb_pixels;
int width, height;
uint8_t colors[256 * 3];
uint64_t presented;
const char* error = "";

bool audio_available;
HostAudioCallback audio_cb;
bool audio_running;
bool audio_muted;
uint8_t device_buffer[4096];
int device_len;
bool queue_open;
uint64_t queued;
int volume = 100;

}  // namespace

const char* Host_Error() { return error; }
bool Host_VideoInit() { return true; }
bool Host_UsableDisplay(int&, int&) { return false; }

bool Host_OpenWindow(int w, int h, int) {
  free(pixels);
  free(rgb_pixels);
  rgb_pixels = nullptr;
  pixels = static_cast<uint8_t*>(calloc(size_t(w) * h, 1));
  if (!pixels) {
    error = "out of memory";
    return false;
  }
  width = w;
  height = h;
  return true;
}

bool Host_OpenWindowRGB(int w, int h, int) {
  free(pixels);
  free(rgb_pixels);
  pixels = nullptr;
  rgb_pixels = static_cast<uint32_t*>(calloc(size_t(w) * h, sizeof *rgb_pixels));
  if (!rgb_pixels) {
    error = "out of memory";
    return false;
  }
  width = w;
  height = h;
  return true;
}

uint32_t* Host_PixelsRGB() { return rgb_pixels; }
int Host_PitchRGB() { return width; }
bool Host_ShowsFrames() { return false; }

void Host_SetColors(const uint8_t* rgb, int first, int count) {
  memcpy(colors + 3 * first, rgb, size_t(3) * count);
}

uint8_t* Host_Pixels() { return pixels; }
int Host_Pitch() { return width; }
void Host_UpdateWindow() { ++presented; }
void Host_WarpAndHideMouse(int, int) {}
void Host_SetCaption(const char*, const char*) {}
void Host_ToggleFullscreen() {}

HostEvents Host_PumpEvents() {
  if (Headless_FrameHook) Headless_FrameHook();
  return {};
}

const uint8_t* Host_KeyState() { return key_state; }
const char* Host_TakeDroppedFile() { return nullptr; }

uint8_t Host_PadButtons(int player) { return player == 0 || player == 1 ? pad_buttons[player] : 0; }

bool Host_OpenAudio(int, int samples, HostAudioCallback cb) {
  audio_cb = nullptr;
  audio_running = false;
  audio_muted = false;
  if (!audio_available) {
    error = "no audio device in the headless host";
    return false;
  }
  if (samples <= 0 || samples > int(sizeof device_buffer)) {
    error = "unsupported buffer length";
    return false;
  }
  audio_cb = cb;
  device_len = samples;
  return true;
}

void Host_PauseAudio(int pause_on) { audio_running = audio_cb && !pause_on; }
void Host_MuteAudio(bool on) { audio_muted = on; }

// The fake device is always ready for more: one callback per wait. Without
// it nothing will call back, so the wait sleeps instead of spinning.
void Host_AudioWait() {
  if (audio_running && !audio_muted) audio_cb(nullptr, device_buffer, device_len);
  else std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

bool Host_OpenAudioQueue(int) {
  queue_open = audio_available;
  if (!queue_open) error = "no audio device in the headless host";
  return queue_open;
}
void Host_QueueAudio(const int16_t*, int count) {
  if (queue_open && !audio_muted && count > 0) queued += uint64_t(count);
}
uint32_t Host_QueuedAudio() { return 0; }  // played as soon as queued
void Host_SetVolume(int percent) { volume = percent; }

// The images freed and the device closed: at exit, and when the libretro
// core unloads its game (it may be unloaded from the process after).
void Host_Quit() {
  free(pixels);
  free(rgb_pixels);
  pixels = nullptr;
  rgb_pixels = nullptr;
  width = height = 0;
  Headless_EnableAudio(false);
}

uint8_t* Headless_Keys() { return key_state; }
uint8_t* Headless_Pads() { return pad_buttons; }
const uint8_t* Headless_Image() { return pixels; }
int Headless_Width() { return width; }
int Headless_Height() { return height; }
const uint8_t* Headless_Palette() { return colors; }
uint64_t Headless_Presented() { return presented; }
const uint32_t* Headless_ImageRGB() { return rgb_pixels; }
uint64_t Headless_QueuedSamples() { return queued; }
int Headless_Volume() { return volume; }
void Headless_EnableAudio(bool on) {
  audio_available = on;
  if (!on) {
    audio_cb = nullptr;
    audio_running = false;
    queue_open = false;
  }
}
