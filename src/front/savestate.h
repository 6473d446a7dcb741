// Save states: nine snapshot files per cartridge.
#pragma once
#include <cstddef>
#include <cstdint>

// True when the snapshot was written (or taken); the messages say the same.
bool SaveState(int slot);
bool LoadState(int slot);
// The load of LoadState from a file image in memory (after the file was
// opened and read): the same checks, messages and effect. True when the
// state was taken.
bool LoadStateImage(const uint8_t* data, size_t size);

// The cartridge's base name in a path: after the last '/', else after the
// last '\\', without its extension; its first character, and its length in
// `len`. Snapshot and screenshot names are made from it.
const char* RomBaseName(const char* rom_path, size_t& len);
// The snapshot file name of a cartridge path and slot: the base name, the
// digit slot % 10 and ".SAV". False when it would not fit the 256-byte
// buffer.
constexpr size_t STATE_NAME_SIZE = 256;
bool StateFileName(const char* rom_path, int slot, char out[STATE_NAME_SIZE]);
