// The scanline machine's state: one field list over its globals (the CPU
// record, Vnes, the mapper, PPU and sound globals, the frame buffer), from
// which come the slot file NAMEn.SAV, the whole-machine snapshot of
// Machine::Save and Machine::Load, and the device part of
// ScanlineMachine_Clear.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// How much of the machine a snapshot holds.
//   Slot:  the slot file's fields, in its fixed original format (what the
//          snapshot files have always held; docs/architecture.md).
//   Whole: the slot file's fields, then everything else the next frames
//          depend on (the other MMC1 and MMC3 registers and the IRQ
//          counter, the $2000 shadows and the PPU read buffer, the sound
//          channels, the register log, the ring, the frame buffer).
enum class StateScope : uint8_t { Slot, Whole };

// The largest slot file: the length byte, the longest identification, the
// fixed part and the MMC3 part.
constexpr size_t SLOT_FILE_MAX = 1 + 255 + 82337 + 11;

// A cartridge is loaded: the CPU record and the memory images exist.
bool ScanlineState_Present();

// The running machine at a frame start as a snapshot, into out (replaced).
// False with the reason when it cannot be expressed (a slot or bank this
// cartridge's memories do not hold, a register log longer than the
// snapshot keeps); the machine is never changed.
bool ScanlineState_Save(StateScope scope, std::vector<uint8_t>& out, std::string& why);

// Walks a snapshot into a staging copy of the machine and checks it
// against the running cartridge: true when it may be taken, else false
// with the reason. The machine is not changed.
bool ScanlineState_Check(StateScope scope, const uint8_t* data, size_t size, std::string& why);
// Puts a snapshot that ScanlineState_Check took over the machine.
void ScanlineState_Commit(StateScope scope, const uint8_t* data, size_t size);
// Both: true when taken; false with the reason, the machine unchanged.
bool ScanlineState_Load(StateScope scope, const uint8_t* data, size_t size, std::string& why);

// Zeroes every device global of the field list, those of every mapper
// (not the CPU record nor Vnes, which the loader allocates and fills).
void ScanlineState_ClearDevices();
