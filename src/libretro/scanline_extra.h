// The scanline machine inside the core. Its state is the globals of
// src/front, src/io, src/ppu, src/mapper and src/apu, so the core puts them
// back to a fresh process's values around each game, and keeps beside the
// machine's snapshot the device state that the snapshot file leaves out:
// netplay, run-ahead and rewind load a state and expect the frames after it
// to come out exactly as they did the first time.
//
// The device block, little-endian, fixed size:
//
//   size    content
//   12      MMC1_Reg[1..3]           (register 0 is in the snapshot)
//   4       IRQ_Counter, IRQ_Counter_Initvalue, IRQ_Enable, SaveRAM
//   9       refreshaddress2000, refreshaddress2000tmp, lastPPUread
//   2 x 16  pulse channel 1, 2: ctrl1, ctrl2, length, vol, freq, fsweep,
//           samplepos
//   13      apu_ctrl, lastbuffpos, CurrentCycle, apu_event_cnt
//   64 x 6  the sound-register log: reg, value, cycle (unused entries 0)
//   61440   Vbuffer: its rows 0-7 and 232-239 are never drawn, and show
//           what the last frame left there
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The log holds the writes since line 262, i.e. those of line 0's first
// 113 cycles: a few tens at most.
constexpr int DEVICE_EVENTS_MAX = 64;
constexpr size_t SCANLINE_DEVICE_SIZE = 12 + 4 + 9 + 2 * 16 + 13 + DEVICE_EVENTS_MAX * 6 + 256 * 240;

// Frees what a load allocated and sets every global of the machine to what
// a fresh process holds (before each load, at unload).
void ScanlineRelease();

// Appends the device block; false with the reason when it cannot be
// expressed (a register log longer than the block holds).
bool ScanlineSaveDevices(std::vector<uint8_t>& out, std::string& why);
// Reads and checks a device block into a staging copy: false with the
// reason, and nothing changed, when it holds a value the machine cannot
// take. ScanlineCommitDevices then puts the staged copy in place.
bool ScanlineStageDevices(const uint8_t* data, size_t size, std::string& why);
void ScanlineCommitDevices();
