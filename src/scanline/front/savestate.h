// Save states: nine snapshot files per cartridge and machine.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A slot of the active machine (interface/machine.h), in the slot format its
// Info() names: the scanline machine's NAMEn.SAV through SaveState /
// LoadState, the accurate machine's NAMEn.accurate.sav (its whole
// snapshot) with the same messages ("Cannot ... state : why" when
// refused). True when the snapshot was written (or taken); a refused load
// also gives its reason in `why` when asked (korvane-run names it).
bool SaveSlot(int slot);
bool LoadSlot(int slot, std::string* why = nullptr);

// The scanline machine's slots. True when the snapshot was written (or
// taken); the messages say the same.
bool SaveState(int slot);
bool LoadState(int slot, std::string* why = nullptr);
// The load of LoadState from a file image in memory (after the file was
// opened and read): the same checks, messages and effect. True when the
// state was taken.
bool LoadStateImage(const uint8_t* data, size_t size);
// The same file image in memory without the messages: the bytes a save
// would write, and a load that gives its reason when it refuses. It is the
// slot part of the scanline machine's snapshot; Machine::Save gives the
// whole.
bool SaveStateBytes(std::vector<uint8_t>& out, std::string& why);
bool LoadStateBytes(const uint8_t* data, size_t size, std::string& why);
// Writes a snapshot file as a save does: a temporary file in the current
// directory renamed over `name` once complete. False on any failure.
bool ReplaceStateFile(const char* name, const uint8_t* data, size_t size);

// The cartridge's base name in a path: after the last '/', else after the
// last '\\', without its extension; its first character, and its length in
// `len`. Snapshot and screenshot names are made from it.
const char* RomBaseName(const char* rom_path, size_t& len);
// The snapshot file name of a cartridge path and slot: the base name, the
// digit slot % 10 and ".SAV". False when it would not fit the 256-byte
// buffer.
// The accurate machine's snapshots end in ".accurate.sav" instead, so that
// the two machines' files lie side by side.
constexpr size_t STATE_NAME_SIZE = 256;
bool StateFileName(const char* rom_path, int slot, char out[STATE_NAME_SIZE], const char* suffix = ".SAV");
// Where the slot files are read and written: `dir` ("" or never set: the
// current directory). InStateDir puts a file name there; SlotFilePath is a
// slot's file with the machine's suffix (MachineInfo::slot_suffix; "" when
// the name would not fit).
void SetStateDir(const char* dir);
std::string InStateDir(const char* name);
std::string SlotFilePath(const char* rom_path, int slot, const char* suffix);
