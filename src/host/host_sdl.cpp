// SDL2 host: a resizable window whose image is an 8-bit palettized surface
// (or, for the accurate machine, an XRGB8888 one) written directly by the
// machine, converted to the window's format and scaled by a whole factor
// when shown; keyboard, game controllers, and audio by callback or queue.
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/volume.h"

namespace {

SDL_Window* window;
SDL_Surface* image;  // 8-bit pixel codes (palette entries 128-191 = console colours), or XRGB8888
SDL_Surface* frame;  // the image in the window's format, the source of a scaled blit
int image_w, image_h;
// The window surface is new or was exposed: paint it black around the
// picture and send all of it, not just the picture.
bool repaint_all = true;
SDL_Surface* last_surface;
int last_w, last_h;
uint8_t key_state[KEY_COUNT];
HostOverlay overlay;
void (*message_hook)(const char* text);
// -keys: the bound keys (empty: the fixed table below for every HostKey).
struct BoundKey {
  SDL_Scancode sc;
  uint8_t mods;
  HostKey key;
};
std::vector<BoundKey> bound_keys;
// The last file dropped on the window, and whether it is yet to be taken.
std::string dropped_file;
bool dropped_pending;

constexpr SDL_Scancode KEY_SCANCODES[KEY_COUNT] = {
    SDL_SCANCODE_O,   SDL_SCANCODE_I,   SDL_SCANCODE_K,   SDL_SCANCODE_L,
    SDL_SCANCODE_S,   SDL_SCANCODE_X,   SDL_SCANCODE_W,   SDL_SCANCODE_C,
    SDL_SCANCODE_KP_7, SDL_SCANCODE_KP_9, SDL_SCANCODE_KP_1, SDL_SCANCODE_KP_2,
    SDL_SCANCODE_KP_8, SDL_SCANCODE_KP_5, SDL_SCANCODE_KP_4, SDL_SCANCODE_KP_6,
    SDL_SCANCODE_Q,
    SDL_SCANCODE_F1,  SDL_SCANCODE_F2,  SDL_SCANCODE_F3,  SDL_SCANCODE_F4,
    SDL_SCANCODE_F5,  SDL_SCANCODE_F6,  SDL_SCANCODE_F7,  SDL_SCANCODE_F8,
    SDL_SCANCODE_F9,
    SDL_SCANCODE_RSHIFT, SDL_SCANCODE_LSHIFT,
    SDL_SCANCODE_P,   SDL_SCANCODE_TAB, SDL_SCANCODE_F11, SDL_SCANCODE_F12,
    SDL_SCANCODE_RETURN,  // with Alt: see KEY_ALT_RETURN
    SDL_SCANCODE_M,
    SDL_SCANCODE_R,  // with Ctrl: see KEY_CTRL_R
    SDL_SCANCODE_BACKSPACE, SDL_SCANCODE_PERIOD,
};

// Game controllers: one per player, kept in its slot until pulled out.
constexpr int PLAYERS = 2;
// About a third of the stick's range.
constexpr Sint16 STICK_DEAD_ZONE = 32767 / 3;
SDL_GameController* pads[PLAYERS];
uint8_t pad_buttons[PLAYERS];

// The console pad's A is its right-hand button, B the one left of it: the
// controller's east and south face buttons.
constexpr struct {
  SDL_GameControllerButton button;
  uint8_t bit;
} PAD_BUTTONS[] = {
    {SDL_CONTROLLER_BUTTON_B, HOST_PAD_A},          {SDL_CONTROLLER_BUTTON_A, HOST_PAD_B},
    {SDL_CONTROLLER_BUTTON_BACK, HOST_PAD_SELECT},  {SDL_CONTROLLER_BUTTON_START, HOST_PAD_START},
    {SDL_CONTROLLER_BUTTON_DPAD_UP, HOST_PAD_UP},   {SDL_CONTROLLER_BUTTON_DPAD_DOWN, HOST_PAD_DOWN},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, HOST_PAD_LEFT}, {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, HOST_PAD_RIGHT},
};

bool IsOpen(SDL_JoystickID id) {
  for (SDL_GameController* c : pads)
    if (c && SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c)) == id) return true;
  return false;
}

// Gives every free player slot the next attached controller not yet playing.
void FillPadSlots() {
  for (int slot = 0; slot < PLAYERS; ++slot) {
    if (pads[slot]) continue;
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
      if (!SDL_IsGameController(i) || IsOpen(SDL_JoystickGetDeviceInstanceID(i))) continue;
      SDL_GameController* c = SDL_GameControllerOpen(i);
      if (!c) continue;
      pads[slot] = c;
      const char* name = SDL_GameControllerName(c);
      printf("Gamepad %d: %s\n", slot + 1, name ? name : "(unnamed)");
      if (message_hook) {
        char line[160];
        snprintf(line, sizeof line, "Gamepad %d: %s", slot + 1, name ? name : "(unnamed)");
        message_hook(line);
      }
      break;
    }
  }
}

void RemovePad(SDL_JoystickID id) {
  for (int slot = 0; slot < PLAYERS; ++slot) {
    SDL_GameController* c = pads[slot];
    if (!c || SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c)) != id) continue;
    const char* name = SDL_GameControllerName(c);
    printf("Gamepad %d removed: %s\n", slot + 1, name ? name : "(unnamed)");
    SDL_GameControllerClose(c);
    pads[slot] = nullptr;
    pad_buttons[slot] = 0;
  }
  FillPadSlots();
}

uint8_t ReadPad(SDL_GameController* c) {
  uint8_t mask = 0;
  for (const auto& b : PAD_BUTTONS)
    if (SDL_GameControllerGetButton(c, b.button)) mask |= b.bit;
  Sint16 x = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX);
  Sint16 y = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY);
  if (x < -STICK_DEAD_ZONE) mask |= HOST_PAD_LEFT;
  if (x > STICK_DEAD_ZONE) mask |= HOST_PAD_RIGHT;
  if (y < -STICK_DEAD_ZONE) mask |= HOST_PAD_UP;
  if (y > STICK_DEAD_ZONE) mask |= HOST_PAD_DOWN;
  return mask;
}

// The image on the window: scaled by the largest whole factor that fits,
// nearest neighbour, centred, black around.
void Present() {
  SDL_Surface* win = SDL_GetWindowSurface(window);
  if (!win) return;
  if (win != last_surface || win->w != last_w || win->h != last_h) {
    repaint_all = true;
    last_surface = win;
    last_w = win->w;
    last_h = win->h;
  }
  const int n = std::max(1, std::min(win->w / image_w, win->h / image_h));
  SDL_Rect dst = {(win->w - image_w * n) / 2, (win->h - image_h * n) / 2, image_w * n, image_h * n};
  const SDL_Rect shown = dst;
  if (repaint_all) SDL_FillRect(win, nullptr, SDL_MapRGB(win->format, 0, 0, 0));
  // The 8-bit image stays locked for the machine; blit from an unlocked view.
  SDL_UnlockSurface(image);
  if (n == 1) {
    SDL_BlitSurface(image, nullptr, win, &dst);
  } else {
    if (frame && frame->format->format != win->format->format) {
      SDL_FreeSurface(frame);
      frame = nullptr;
    }
    if (!frame) frame = SDL_CreateRGBSurfaceWithFormat(0, image_w, image_h, 32, win->format->format);
    // Palette lookup at the image's size, then a same-format stretch.
    if (frame) {
      SDL_BlitSurface(image, nullptr, frame, nullptr);
      SDL_BlitScaled(frame, nullptr, win, &dst);
    }
  }
  SDL_LockSurface(image);
  // The overlay draws on the window's own pixels, 0x00RRGGBB surfaces only.
  if (overlay && win->format->BytesPerPixel == 4 && win->format->Rmask == 0xFF0000 &&
      win->format->Gmask == 0xFF00 && win->format->Bmask == 0xFF && shown.x >= 0 && shown.y >= 0 &&
      SDL_LockSurface(win) == 0) {
    const int pitch = win->pitch / 4;
    overlay(static_cast<uint32_t*>(win->pixels) + shown.y * pitch + shown.x, shown.w, shown.h, pitch, n);
    SDL_UnlockSurface(win);
  }
  const bool inside = shown.x >= 0 && shown.y >= 0;
  if (repaint_all || !inside) SDL_UpdateWindowSurface(window);
  else SDL_UpdateWindowSurfaceRects(window, &shown, 1);
  repaint_all = false;
}

// Drivers SDL falls back to when it finds no display: they show nothing.
bool ShowsNothing(const char* driver) {
  for (const char* d : {"offscreen", "dummy", "evdev"})
    if (strcmp(driver, d) == 0) return true;
  return false;
}

}  // namespace

const char* Host_Error() { return SDL_GetError(); }

bool Host_UsableDisplay(int& w, int& h) {
  SDL_Rect r;
  if (SDL_GetDisplayUsableBounds(0, &r) != 0 || r.w <= 0 || r.h <= 0) return false;
  w = r.w;
  h = r.h;
  return true;
}

bool Host_VideoInit() {
  if (SDL_Init(SDL_INIT_VIDEO) < 0) return false;
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  const char* driver = SDL_GetCurrentVideoDriver();
  // A driver named by the user is theirs to choose, even one without a
  // window on screen (tests, remote sessions).
  if ((!asked || !*asked) && driver && ShowsNothing(driver)) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_SetError("no display to show the window on (is DISPLAY set?)");
    return false;
  }
  // Controllers already plugged in arrive as device-added events.
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) < 0) {
    fflush(stdout);  // an error line, after what standard output holds
    fprintf(stderr, "No gamepads: %s\n", SDL_GetError());
  }
  return true;
}

namespace {

bool OpenWindow(int w, int h, int scale, bool rgb) {
  // The window surface as a plain X image: through a software OpenGL
  // context (what SDL picks otherwise) each frame costs several times the
  // emulation itself, and the context some 90 MB. The environment variable
  // SDL_FRAMEBUFFER_ACCELERATION still decides when set.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  window = SDL_CreateWindow("", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w * scale, h * scale,
                            SDL_WINDOW_RESIZABLE);
  if (!window) return false;
  SDL_SetWindowMinimumSize(window, w, h);
  image = rgb ? SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGB888)
              : SDL_CreateRGBSurfaceWithFormat(0, w, h, 8, SDL_PIXELFORMAT_INDEX8);
  if (!image) return false;
  image_w = w;
  image_h = h;
  if (!rgb) {
    // Entries the machine never sets show black, as a fresh 8-bit display does.
    SDL_Color black[256];
    memset(black, 0, sizeof black);
    for (auto& c : black) c.a = 255;
    SDL_SetPaletteColors(image->format->palette, black, 0, 256);
  }
  SDL_LockSurface(image);
  memset(image->pixels, 0, size_t(image->pitch) * h);
  return true;
}

bool ImageIsRGB() { return image && image->format->BytesPerPixel == 4; }

}  // namespace

bool Host_OpenWindow(int w, int h, int scale) { return OpenWindow(w, h, scale, false); }
bool Host_OpenWindowRGB(int w, int h, int scale) { return OpenWindow(w, h, scale, true); }

uint32_t* Host_PixelsRGB() { return ImageIsRGB() ? static_cast<uint32_t*>(image->pixels) : nullptr; }
int Host_PitchRGB() { return ImageIsRGB() ? image->pitch / 4 : 0; }
bool Host_ShowsFrames() { return true; }

void Host_SetColors(const uint8_t* rgb, int first, int count) {
  if (!image || !image->format->palette) return;  // the RGB image has none
  SDL_Color colors[256];
  for (int i = 0; i < count; ++i) colors[i] = {rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2], 255};
  SDL_SetPaletteColors(image->format->palette, colors, first, count);
}

uint8_t* Host_Pixels() { return static_cast<uint8_t*>(image->pixels); }
int Host_Pitch() { return image->pitch; }

void Host_UpdateWindow() { Present(); }

void Host_SetOverlay(HostOverlay draw) { overlay = draw; }

void Host_SetMessageHook(void (*show)(const char* text)) { message_hook = show; }

void Host_WarpAndHideMouse(int x, int y) {
  SDL_WarpMouseInWindow(window, x, y);
  SDL_ShowCursor(SDL_DISABLE);
}

void Host_SetCaption(const char* title, const char*) { SDL_SetWindowTitle(window, title); }

void Host_ToggleFullscreen() {
  const bool on = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0;
  SDL_SetWindowFullscreen(window, on ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  repaint_all = true;
  Present();
}

namespace {

uint8_t Mods(int sdl_mods) {
  return uint8_t(((sdl_mods & KMOD_CTRL) ? HOST_MOD_CTRL : 0) | ((sdl_mods & KMOD_ALT) ? HOST_MOD_ALT : 0) |
                 ((sdl_mods & KMOD_SHIFT) ? HOST_MOD_SHIFT : 0));
}

// The HostKeys a -keys map gives: all but the slot keys and the Shifts.
bool Rebound(HostKey k) { return !(k >= KEY_F1 && k <= KEY_F9) && k != KEY_RSHIFT && k != KEY_LSHIFT; }

// A press of a bound key: the binding with exactly these modifiers, else
// one with none. False when no binding takes the key (the fixed table's
// slot keys then see it).
bool BoundPress(SDL_Scancode sc, int sdl_mods, HostEvents& got) {
  const uint8_t mods = Mods(sdl_mods);
  const BoundKey* plain = nullptr;
  const BoundKey* exact = nullptr;
  for (const BoundKey& b : bound_keys) {
    if (b.sc != sc) continue;
    if (b.mods == mods && !exact) exact = &b;
    if (b.mods == 0 && !plain) plain = &b;
  }
  const BoundKey* b = exact ? exact : plain;
  if (!b) return false;
  got.pressed |= uint64_t(1) << b->key;
  if (mods & HOST_MOD_SHIFT) got.shifted |= uint64_t(1) << b->key;
  return true;
}

}  // namespace

const char* Host_TakeDroppedFile() {
  if (!dropped_pending) return nullptr;
  dropped_pending = false;
  return dropped_file.c_str();
}

bool Host_BindKeys(const HostKeyBinding* bindings, int count, const char** bad) {
  std::vector<BoundKey> keys;
  for (int i = 0; i < count; ++i) {
    SDL_Scancode sc = SDL_GetScancodeFromName(bindings[i].name);
    if (sc == SDL_SCANCODE_UNKNOWN) sc = SDL_GetScancodeFromKey(SDL_GetKeyFromName(bindings[i].name));
    if (sc == SDL_SCANCODE_UNKNOWN) {
      if (bad) *bad = bindings[i].name;
      return false;
    }
    keys.push_back({sc, bindings[i].mods, bindings[i].key});
  }
  bound_keys = std::move(keys);
  return true;
}

HostEvents Host_PumpEvents() {
  HostEvents got = {};
  bool redraw = false;
  SDL_Event ev;
  while (SDL_PollEvent(&ev)) {
    switch (ev.type) {
      case SDL_QUIT:
        got.closed = true;
        break;
      case SDL_WINDOWEVENT:
        if (ev.window.event == SDL_WINDOWEVENT_EXPOSED || ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
          repaint_all = true;
          redraw = true;
        }
        break;
      case SDL_KEYDOWN: {
        if (ev.key.repeat) break;
        const SDL_Scancode sc = ev.key.keysym.scancode;
        if (!bound_keys.empty()) {
          // A -keys map: only the slot keys and the Shifts keep the table.
          if (BoundPress(sc, ev.key.keysym.mod, got)) break;
          for (int k = 0; k < KEY_COUNT; ++k) {
            if (KEY_SCANCODES[k] != sc || Rebound(HostKey(k))) continue;
            got.pressed |= uint64_t(1) << k;
            if (ev.key.keysym.mod & KMOD_SHIFT) got.shifted |= uint64_t(1) << k;
          }
          break;
        }
        if (sc == SDL_SCANCODE_RETURN) {
          if (ev.key.keysym.mod & KMOD_ALT) got.pressed |= uint64_t(1) << KEY_ALT_RETURN;
          break;
        }
        if (sc == SDL_SCANCODE_R) {
          if (ev.key.keysym.mod & KMOD_CTRL) got.pressed |= uint64_t(1) << KEY_CTRL_R;
          break;
        }
        for (int k = 0; k < KEY_COUNT; ++k) {
          if (KEY_SCANCODES[k] != sc) continue;
          got.pressed |= uint64_t(1) << k;
          if (ev.key.keysym.mod & KMOD_SHIFT) got.shifted |= uint64_t(1) << k;
        }
        break;
      }
      case SDL_DROPFILE:
        if (ev.drop.file) {
          dropped_file = ev.drop.file;
          dropped_pending = true;
          SDL_free(ev.drop.file);
        }
        break;
      case SDL_CONTROLLERDEVICEADDED:
        FillPadSlots();
        break;
      case SDL_CONTROLLERDEVICEREMOVED:
        RemovePad(ev.cdevice.which);
        break;
      default:
        break;
    }
  }
  const Uint8* keys = SDL_GetKeyboardState(nullptr);
  for (int k = 0; k < KEY_COUNT; ++k) key_state[k] = keys[KEY_SCANCODES[k]];
  key_state[KEY_ALT_RETURN] =
      keys[SDL_SCANCODE_RETURN] && (keys[SDL_SCANCODE_LALT] || keys[SDL_SCANCODE_RALT]) ? 1 : 0;
  key_state[KEY_CTRL_R] = keys[SDL_SCANCODE_R] && (keys[SDL_SCANCODE_LCTRL] || keys[SDL_SCANCODE_RCTRL]) ? 1 : 0;
  if (!bound_keys.empty()) {
    const uint8_t held = Mods(SDL_GetModState());
    for (int k = 0; k < KEY_COUNT; ++k)
      if (Rebound(HostKey(k))) key_state[k] = 0;
    for (const BoundKey& b : bound_keys)
      if (keys[b.sc] && (b.mods & ~held) == 0) key_state[b.key] = 1;
  }
  for (int p = 0; p < PLAYERS; ++p) pad_buttons[p] = pads[p] ? ReadPad(pads[p]) : 0;
  if (redraw && window && image) Present();
  return got;
}

const uint8_t* Host_KeyState() { return key_state; }

uint8_t Host_PadButtons(int player) { return player >= 0 && player < PLAYERS ? pad_buttons[player] : 0; }

namespace {

HostAudioCallback audio_cb;
std::atomic<bool> audio_muted;
std::atomic<int> audio_volume{VOLUME_MAX};  // set by the emulation, read by the callback too
SDL_AudioDeviceID queue_device;  // the queue's device (0: none)
// The queue device's own buffer: 480 samples are 10 ms at 48000 Hz, a whole
// number of milliseconds (SDL's disk driver sleeps whole milliseconds per
// buffer), and small beside a frame (800 samples), so that the queue the
// pacing reads drains in fine steps.
constexpr Uint16 QUEUE_DEVICE_SAMPLES = 480;

// SDL does not clear the device buffer before the callback; a buffer the
// machine does not fill plays its rest level, 0. Muted, the device plays
// only that level (SDL's own pause would play $80, a click each way).
void AudioCallback(void* userdata, Uint8* stream, int len) {
  memset(stream, 0, size_t(len));
  if (audio_muted.load(std::memory_order_relaxed)) return;
  audio_cb(userdata, stream, len);
  const int volume = audio_volume.load(std::memory_order_relaxed);
  if (volume != VOLUME_MAX)
    for (int i = 0; i < len; ++i) stream[i] = ScaleU8(stream[i], volume);
}

}  // namespace

bool Host_OpenAudio(int freq, int samples, HostAudioCallback cb) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) < 0) return false;
  audio_cb = cb;
  SDL_AudioSpec want;
  SDL_zero(want);
  want.freq = freq;
  want.format = AUDIO_U8;
  want.channels = 1;
  want.samples = Uint16(samples);
  want.callback = AudioCallback;
  want.userdata = nullptr;
  // No obtained spec: SDL converts to whatever the hardware wants, so the
  // callback always sees this exact format and length.
  return SDL_OpenAudio(&want, nullptr) >= 0;
}

void Host_PauseAudio(int pause_on) { SDL_PauseAudio(pause_on); }
void Host_MuteAudio(bool on) {
  audio_muted.store(on, std::memory_order_relaxed);
  // The queue plays what is in it: muted, it is emptied.
  if (on && queue_device) SDL_ClearQueuedAudio(queue_device);
}

bool Host_OpenAudioQueue(int freq) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) < 0) return false;
  SDL_AudioSpec want;
  SDL_zero(want);
  want.freq = freq;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = QUEUE_DEVICE_SAMPLES;
  want.callback = nullptr;  // SDL_QueueAudio feeds the device
  queue_device = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
  if (queue_device == 0) return false;
  SDL_PauseAudioDevice(queue_device, 0);
  return true;
}

void Host_QueueAudio(const int16_t* samples, int count) {
  if (!queue_device || count <= 0 || audio_muted.load(std::memory_order_relaxed)) return;
  const int volume = audio_volume.load(std::memory_order_relaxed);
  if (volume == VOLUME_MAX) {
    SDL_QueueAudio(queue_device, samples, Uint32(count) * sizeof *samples);
    return;
  }
  constexpr int CHUNK = 1024;
  int16_t scaled[CHUNK];
  for (int done = 0; done < count;) {
    const int n = std::min(count - done, CHUNK);
    for (int i = 0; i < n; ++i) scaled[i] = ScaleS16(samples[done + i], volume);
    SDL_QueueAudio(queue_device, scaled, Uint32(n) * sizeof *scaled);
    done += n;
  }
}

void Host_SetVolume(int percent) {
  audio_volume.store(std::clamp(percent, 0, VOLUME_MAX), std::memory_order_relaxed);
}

uint32_t Host_QueuedAudio() { return queue_device ? SDL_GetQueuedAudioSize(queue_device) / sizeof(int16_t) : 0; }

// Sound_Update re-reads its flag after this; a millisecond keeps it off the
// CPU while staying well inside one device buffer (93 ms).
void Host_AudioWait() { SDL_Delay(1); }

void Host_Quit() { SDL_Quit(); }
