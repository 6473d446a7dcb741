// The thin host layer between the machine and the platform. The emulator
// links the SDL host (host_sdl.cpp); korvane-run and the tests link the
// headless one (host_headless.cpp). No machine code includes SDL, and the
// host includes no machine header: it reports, the front end decides.
#pragma once
#include <cstdint>

// Keys the front end looks at. The host keeps one state byte per key
// (1 = down), refreshed only by Host_PumpEvents.
enum HostKey : int {
  KEY_O, KEY_I, KEY_K, KEY_L, KEY_S, KEY_X, KEY_W, KEY_C,              // player 1
  KEY_KP7, KEY_KP9, KEY_KP1, KEY_KP2, KEY_KP8, KEY_KP5, KEY_KP4, KEY_KP6,  // player 2
  KEY_Q,
  KEY_F1, KEY_F2, KEY_F3, KEY_F4, KEY_F5, KEY_F6, KEY_F7, KEY_F8, KEY_F9,
  KEY_RSHIFT, KEY_LSHIFT,
  KEY_P, KEY_TAB, KEY_F11, KEY_F12,
  KEY_ALT_RETURN,  // Return with either Alt key held
  KEY_M,
  KEY_CTRL_R,  // R with either Ctrl key held
  KEY_BACKSPACE, KEY_PERIOD,
  KEY_COUNT
};

// The SDL host only (-keys): the keys behind the HostKeys that give
// commands and buttons replaced, each binding a key by its SDL name
// (SDL_GetScancodeName: "O", "Keypad 7", "Return", ".") with modifiers;
// F1-F9 and the Shift keys stay as they are. A press goes to the binding
// with exactly the modifiers held, else to one with none; a HostKey is held
// while one of its keys is down with at least its modifiers. False with
// the name in `bad` when SDL knows no such key (nothing is changed).
constexpr uint8_t HOST_MOD_CTRL = 0x01;
constexpr uint8_t HOST_MOD_ALT = 0x02;
constexpr uint8_t HOST_MOD_SHIFT = 0x04;
struct HostKeyBinding {
  HostKey key;
  const char* name;
  uint8_t mods;
};
bool Host_BindKeys(const HostKeyBinding* bindings, int count, const char** bad);

// The path of the last file dropped on the window (SDL_DROPFILE) since the
// last call, or null; valid until the next drain. The other hosts: null.
const char* Host_TakeDroppedFile();

// What one drain of the host's events brought.
struct HostEvents {
  bool closed;       // the window's close button (or the desktop) asked to quit
  uint64_t pressed;  // bit k: HostKey k went down since the last drain (repeats excluded)
  uint64_t shifted;  // the same for presses made with a Shift key held
};

// Video. Host_VideoInit starts the video subsystem; Host_OpenWindow opens a
// window whose image is w x h 8-bit pixel codes (the palette entries the
// machine sets), shown `scale` times as large. Both return false and leave
// the reason in Host_Error().
const char* Host_Error();
bool Host_VideoInit();
// After Host_VideoInit: the usable area of the display the window opens on
// (less panels and docks), for a -scale that would not fit. False when the
// host has no such display.
bool Host_UsableDisplay(int& w, int& h);
bool Host_OpenWindow(int w, int h, int scale);
// The second image format, for a picture that 8-bit codes cannot hold:
// Host_OpenWindowRGB opens the window with an image of w x h XRGB8888
// pixels (0x00RRGGBB) instead; Host_PixelsRGB is its pixel memory (null
// while the window has the 8-bit image) and Host_PitchRGB its row pitch in
// pixels. Host_UpdateWindow shows whichever image the window has.
bool Host_OpenWindowRGB(int w, int h, int scale);
uint32_t* Host_PixelsRGB();
int Host_PitchRGB();
// True when every image Host_UpdateWindow brings is seen (the SDL window).
// The headless and libretro hosts: false, so a front end may leave the
// image stale and fill it only when it writes a picture out.
bool Host_ShowsFrames();
// Palette entries first..first+count-1 of the window image, RGB triplets.
void Host_SetColors(const uint8_t* rgb, int first, int count);
// Pixel memory of the window image (8-bit codes) and its row pitch.
uint8_t* Host_Pixels();
int Host_Pitch();
// Brings the whole window image on screen, scaled to the window.
void Host_UpdateWindow();
// The SDL host only: drawn over the picture once it is scaled into the
// window, never into the image (screenshots keep the machine's picture):
// the shown area as 0x00RRGGBB pixels, `pitch` pixels a row, and the
// scale. Null (the default): nothing.
using HostOverlay = void (*)(uint32_t* pixels, int width, int height, int pitch, int scale);
void Host_SetOverlay(HostOverlay draw);
// The SDL host only: told a line for the player beside the terminal's
// ("Gamepad 1: NAME" when a gamepad takes a player). Null: none.
void Host_SetMessageHook(void (*show)(const char* text));
void Host_WarpAndHideMouse(int x, int y);
void Host_SetCaption(const char* title, const char* icon);
// Desktop fullscreen (the screen's own mode) on or off.
void Host_ToggleFullscreen();

// Input: drains pending events, refreshes the key states and the gamepads,
// and redraws the window if it was exposed or resized.
HostEvents Host_PumpEvents();
const uint8_t* Host_KeyState();  // KEY_COUNT bytes

// Gamepads: the buttons held on the controller that plays player 0 or 1, as
// of the last drain, in the console pad's bit order (0 without one).
constexpr uint8_t HOST_PAD_A = 0x01;
constexpr uint8_t HOST_PAD_B = 0x02;
constexpr uint8_t HOST_PAD_SELECT = 0x04;
constexpr uint8_t HOST_PAD_START = 0x08;
constexpr uint8_t HOST_PAD_UP = 0x10;
constexpr uint8_t HOST_PAD_DOWN = 0x20;
constexpr uint8_t HOST_PAD_LEFT = 0x40;
constexpr uint8_t HOST_PAD_RIGHT = 0x80;
uint8_t Host_PadButtons(int player);

// Audio: unsigned 8-bit mono at `freq`, `samples` per device buffer.
using HostAudioCallback = void (*)(void* userdata, uint8_t* stream, int len);
bool Host_OpenAudio(int freq, int samples, HostAudioCallback cb);
void Host_PauseAudio(int pause_on);
// Muted, the device keeps playing but only the rest level, and the callback
// is not called.
void Host_MuteAudio(bool on);
// The device's volume, 0-100 (default 100): both the callback's unsigned
// 8-bit samples and the queued signed 16-bit ones are scaled on their way
// to the device (host/volume.h). Any time, from any state of the device.
void Host_SetVolume(int percent);
// Called by the emulation while it waits for the device to take the ring;
// returns after a short wait (or at once on a host that plays the device
// itself).
void Host_AudioWait();

// Audio as a queue, without a callback: signed 16-bit mono samples at
// `freq`, queued by the emulation as it makes them and played in order.
// Host_QueuedAudio: the samples still waiting. While muted nothing is
// queued.
bool Host_OpenAudioQueue(int freq);
void Host_QueueAudio(const int16_t* samples, int count);
uint32_t Host_QueuedAudio();

// Shutdown at program exit (registered by InitDisplay).
void Host_Quit();
