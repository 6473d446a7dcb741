// The scanline loop: the machine's only clock. Each call advances the rest
// of the machine by one 113-cycle scanline and answers the CPU with the
// interrupt to take (0 none, 1 IRQ, 2 NMI) or 3 to stop.
//
//   line 0        frame start: events and input (frame_start.cpp), or a stop
//                 at it for the frame-by-frame drive; status and scroll reset
//   lines 0-242   refresh(line), sprite-0 report, MMC3 scanline counter
//   line 243      present the frame, vertical blank, NMI
//   line 262      sound, end of frame
#include "scanline/front/loop.h"

#include <cstdio>

#include "scanline/apu/apu.h"
#include "scanline/front/upcalls.h"
#include "scanline/front/video.h"
#include "scanline/front/startup.h"
#include "scanline/front/vnes.h"
#include "scanline/mapper/mapper.h"
#include "scanline/ppu/ppu.h"

uint8_t BgndColor;
uint16_t CommandKeysHeld;

// The signed remainder of the frame number; 0 and -1 are answered without
// dividing (INT_MIN % -1 traps), which start-up never passes but tests may.
bool FrameShown() { return FrameNumberShown(Vnes.frame_count); }

bool FrameNumberShown(uint32_t frame) {
  if (fskiprate == 0 || fskiprate == 1 || fskiprate == -1) return true;
  return int32_t(frame) % fskiprate == 0;
}

bool StopAtFrameStart;

namespace {
// Set by ResumeFrameStart for the second, resuming call at line 0.
bool FrameStartTaken;
}  // namespace

// Out of line: the core's run loop is flattened, and with the renderer
// inside it would run slower.
[[gnu::noinline]] int Loop6502() {
  CurrentCycle += CYCLES_PER_LINE;
  uint8_t* mem = Vnes.mem;
  if (Vnes.scanline == 0) {
    if (StopAtFrameStart) {
      if (!FrameStartTaken) return INT_FRAME;
      FrameStartTaken = false;
    } else if (FrameStart()) {
      return INT_QUIT;
    }
    // A load may have replaced the memory images' contents; re-read.
    mem = Vnes.mem;
    BgndColor = uint8_t(mem[SHADOW_MASK] >> MASK_COLOR_SHIFT);
    if (BgndColor != 0) printf("Color for background : %d\n", BgndColor);
    // Standard output is written out once a frame (BufferStdout): every
    // line printed so far is complete.
    fflush(stdout);
    mem[SHADOW_STATUS] &= uint8_t(~(STAT_VBLANK | STAT_SPR0));
    Vnes.write_toggle = 1;
    Vnes.sprite0_armed = 1;
    Vnes.sprite0_hit = 0;
    Vnes.scroll_line = 0;
    Vnes.line_scroll_y = Vnes.scroll_y;
    refreshaddress2000 = refreshaddress2000tmp;
  }

  int line = Vnes.scanline;
  if (line <= LINE_LAST_DRAWN) {
    refreshaddress2000 = (refreshaddress2000 & 0xF2) | refreshaddress2000tmp;
    refresh(line);
    Vnes.scanline = uint16_t(line + 1);
    if (Vnes.sprite0_hit && Vnes.sprite0_armed) {
      Vnes.sprite0_hit = 0;
      Vnes.sprite0_armed = 0;
      mem[SHADOW_STATUS] |= STAT_SPR0;
    }
    if ((mem[SHADOW_MASK] & (MASK_BG | MASK_SPR)) && IRQ_Counter != 0) {
      if (--IRQ_Counter == 0) {
        IRQ_Counter = IRQ_Counter_Initvalue;
        return IRQ_Enable ? INT_IRQ : INT_NONE;
      }
    }
    return INT_NONE;
  }
  if (line == LINE_VBLANK) {
    IRQ_Counter = IRQ_Counter_Initvalue;
    if (FrameShown()) PresentFrame();
    mem[SHADOW_STATUS] |= STAT_VBLANK;
    Vnes.scanline = LINE_VBLANK + 1;
    return (mem[SHADOW_CTRL] & CTRL_NMI) ? INT_NMI : INT_NONE;
  }
  if (line >= LINE_LAST) {
    if (enablesound) Sound_Update();
    CurrentCycle = 0;
    Vnes.scanline = 0;
    Vnes.frame_count += 1;
    return INT_NONE;
  }
  Vnes.scanline = uint16_t(line + 1);
  return INT_NONE;
}

// The line-0 call again, past its stop: the line was counted by the call
// that stopped.
int ResumeFrameStart() {
  FrameStartTaken = true;
  CurrentCycle -= CYCLES_PER_LINE;
  return Loop6502();
}
