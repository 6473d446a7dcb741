#include "shown_frame.h"

#include "program/present.h"

uint32_t ShownFrameHash() { return ShownHash(); }
