// STUB: replaced by the save states.
#include "front/savestate.h"
void SaveState(int) {}
void LoadState(int) {}
