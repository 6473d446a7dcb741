// SDL2 host: a window whose image is an 8-bit palettized surface written
// directly by the machine and converted to the window's format when shown.
#include <SDL.h>

#include <cstring>

#include "front/vnes.h"
#include "host/host.h"

namespace {

SDL_Window* window;
SDL_Surface* image;  // 8-bit pixel codes, palette entries 128-191 = console colours
uint8_t key_state[KEY_COUNT];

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
};

}  // namespace

const char* Host_Error() { return SDL_GetError(); }

bool Host_VideoInit() { return SDL_Init(SDL_INIT_VIDEO) >= 0; }

bool Host_OpenWindow(int w, int h) {
  // The window surface as a plain X image: through a software OpenGL
  // context (what SDL picks otherwise) each frame costs several times the
  // emulation itself, and the context some 90 MB. The environment variable
  // SDL_FRAMEBUFFER_ACCELERATION still decides when set.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  window = SDL_CreateWindow("", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, 0);
  if (!window) return false;
  image = SDL_CreateRGBSurfaceWithFormat(0, w, h, 8, SDL_PIXELFORMAT_INDEX8);
  if (!image) return false;
  // Entries the machine never sets show black, as a fresh 8-bit display does.
  SDL_Color black[256];
  memset(black, 0, sizeof black);
  for (auto& c : black) c.a = 255;
  SDL_SetPaletteColors(image->format->palette, black, 0, 256);
  SDL_LockSurface(image);
  memset(image->pixels, 0, size_t(image->pitch) * h);
  return true;
}

void Host_SetColors(const uint8_t* rgb, int first, int count) {
  SDL_Color colors[256];
  for (int i = 0; i < count; ++i) colors[i] = {rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2], 255};
  SDL_SetPaletteColors(image->format->palette, colors, first, count);
}

uint8_t* Host_Pixels() { return static_cast<uint8_t*>(image->pixels); }
int Host_Pitch() { return image->pitch; }

void Host_UpdateWindow() {
  SDL_Surface* win = SDL_GetWindowSurface(window);
  if (!win) return;
  // The 8-bit image stays locked for the machine; blit from an unlocked view.
  SDL_UnlockSurface(image);
  SDL_BlitSurface(image, nullptr, win, nullptr);
  SDL_LockSurface(image);
  SDL_UpdateWindowSurface(window);
}

void Host_WarpAndHideMouse(int x, int y) {
  SDL_WarpMouseInWindow(window, x, y);
  SDL_ShowCursor(SDL_DISABLE);
}

void Host_SetCaption(const char* title, const char*) { SDL_SetWindowTitle(window, title); }

void Host_PumpEvents() {
  SDL_Event ev;
  while (SDL_PollEvent(&ev)) {
    // Closing the window ends the run like the quit key.
    if (ev.type == SDL_QUIT) QuitRequested = 1;
  }
  const Uint8* keys = SDL_GetKeyboardState(nullptr);
  for (int k = 0; k < KEY_COUNT; ++k) key_state[k] = keys[KEY_SCANCODES[k]];
}

const uint8_t* Host_KeyState() { return key_state; }

namespace {

HostAudioCallback audio_cb;

// SDL does not clear the device buffer before the callback; a buffer the
// machine does not fill plays its rest level, 0.
void AudioCallback(void* userdata, Uint8* stream, int len) {
  memset(stream, 0, size_t(len));
  audio_cb(userdata, stream, len);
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

// Sound_Update re-reads its flag after this; a millisecond keeps it off the
// CPU while staying well inside one device buffer (93 ms).
void Host_AudioWait() { SDL_Delay(1); }

void Host_Quit() { SDL_Quit(); }
