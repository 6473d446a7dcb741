// Save states: nine snapshot files per cartridge.
#pragma once
#include <cstddef>

void SaveState(int slot);
void LoadState(int slot);
