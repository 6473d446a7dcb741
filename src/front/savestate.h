// Save states: nine snapshot files per cartridge.
#pragma once
#include <cstddef>

void SaveState(int slot);
void LoadState(int slot);

// The snapshot file name of a cartridge path and slot: the base name (after
// the last '/', else after the last '\\') without its extension, the digit
// slot % 10 and ".SAV". False when it would not fit the 256-byte buffer.
constexpr size_t STATE_NAME_SIZE = 256;
bool StateFileName(const char* rom_path, int slot, char out[STATE_NAME_SIZE]);
