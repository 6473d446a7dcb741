// Keyboard: the two joypads and the command keys.
#pragma once
#include <cstdint>

// Joypad button bits, shifted out bit 0 first at $4016/$4017.
constexpr uint8_t BTN_A = 0x01;
constexpr uint8_t BTN_B = 0x02;
constexpr uint8_t BTN_SELECT = 0x04;
constexpr uint8_t BTN_START = 0x08;
constexpr uint8_t BTN_UP = 0x10;
constexpr uint8_t BTN_DOWN = 0x20;
constexpr uint8_t BTN_LEFT = 0x40;
constexpr uint8_t BTN_RIGHT = 0x80;

int JoyPad1_State();
int JoyPad2_State();
