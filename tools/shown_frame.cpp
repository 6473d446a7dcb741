#include "shown_frame.h"

#include "front/present.h"

uint32_t ShownFrameHash() { return ShownHash(); }
