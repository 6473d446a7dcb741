// Joypads: the two button masks the machine reads, decided at frame start
// from the keyboard and the gamepads.
#pragma once
#include <cstdint>

#include "host/host.h"

// Joypad button bits, shifted out bit 0 first at $4016/$4017.
constexpr uint8_t BTN_A = 0x01;
constexpr uint8_t BTN_B = 0x02;
constexpr uint8_t BTN_SELECT = 0x04;
constexpr uint8_t BTN_START = 0x08;
constexpr uint8_t BTN_UP = 0x10;
constexpr uint8_t BTN_DOWN = 0x20;
constexpr uint8_t BTN_LEFT = 0x40;
constexpr uint8_t BTN_RIGHT = 0x80;

// The masks of players 1 and 2 for this frame; set only at frame start, so
// every read within a frame sees the same buttons.
extern uint8_t JoyPadMask[2];
int JoyPad1_State();
int JoyPad2_State();

// Keys of each player in button-bit order: A B Select Start Up Down Left Right.
constexpr HostKey PAD1_KEYS[8] = {KEY_O, KEY_I, KEY_K, KEY_L, KEY_S, KEY_X, KEY_W, KEY_C};
constexpr HostKey PAD2_KEYS[8] = {KEY_KP7, KEY_KP9, KEY_KP1, KEY_KP2, KEY_KP8, KEY_KP5, KEY_KP4, KEY_KP6};

// Player 0 or 1 as the host has it now: keys ORed with the gamepad.
uint8_t HostPadMask(int player);
