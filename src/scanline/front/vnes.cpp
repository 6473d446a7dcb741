// The machine record: one instance for the whole run, all zero at program
// start. The loader fills it; the devices and the scanline loop change its
// slots and scan state while the machine runs.
#include "scanline/front/vnes.h"

VnesRecord Vnes;
uint8_t* chr_beg;
