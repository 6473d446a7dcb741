// A cartridge dropped on the window: loaded in place of the running one,
// on the same machine, at a frame start.
#pragma once
#include <string>

// The drop the host reported, if any (ignored while a recording plays).
// True when the active machine changed: the caller takes it to its first
// frame start.
bool ServeDrop();
// Loads `path` in place of the running cartridge: the old battery memory
// written first, the slots and battery file following the new name, the
// rewind history and a recording in progress ended, -mapper not applied.
// False with the loader's reason when the file does not load: the running
// cartridge then goes on where it was.
bool DropCartridge(const char* path, std::string& why);
