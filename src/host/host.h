// The thin host layer between the machine and the platform. The emulator
// links the SDL host (host_sdl.cpp); korvane-run and the tests link the
// headless one (host_headless.cpp). No machine code includes SDL.
#pragma once
#include <cstdint>

// Keys the machine looks at. The host keeps one state byte per key
// (1 = down), refreshed only by Host_PumpEvents.
enum HostKey : int {
  KEY_O, KEY_I, KEY_K, KEY_L, KEY_S, KEY_X, KEY_W, KEY_C,              // player 1
  KEY_KP7, KEY_KP9, KEY_KP1, KEY_KP2, KEY_KP8, KEY_KP5, KEY_KP4, KEY_KP6,  // player 2
  KEY_Q,
  KEY_F1, KEY_F2, KEY_F3, KEY_F4, KEY_F5, KEY_F6, KEY_F7, KEY_F8, KEY_F9,
  KEY_RSHIFT, KEY_LSHIFT,
  KEY_COUNT
};

// Video. Host_VideoInit starts the video subsystem; Host_OpenWindow opens a
// window of w x h whose image is 8-bit pixel codes (the palette entries the
// machine sets). Both return false and leave the reason in Host_Error().
const char* Host_Error();
bool Host_VideoInit();
bool Host_OpenWindow(int w, int h);
// Palette entries first..first+count-1 of the window image, RGB triplets.
void Host_SetColors(const uint8_t* rgb, int first, int count);
// Pixel memory of the window image (8-bit codes) and its row pitch.
uint8_t* Host_Pixels();
int Host_Pitch();
// Brings the whole window image on screen.
void Host_UpdateWindow();
void Host_WarpAndHideMouse(int x, int y);
void Host_SetCaption(const char* title, const char* icon);

// Input: drains pending events and refreshes the key states.
void Host_PumpEvents();
const uint8_t* Host_KeyState();  // KEY_COUNT bytes

// Audio: unsigned 8-bit mono at `freq`, `samples` per device buffer.
using HostAudioCallback = void (*)(void* userdata, uint8_t* stream, int len);
bool Host_OpenAudio(int freq, int samples, HostAudioCallback cb);
void Host_PauseAudio(int pause_on);
// Called by the emulation while it waits for the device to take the ring;
// returns after a short wait (or at once on a host that plays the device
// itself).
void Host_AudioWait();

// Shutdown at program exit (registered by InitDisplay).
void Host_Quit();
