// A JMP or branch to itself, and a short loop polling a port or a flag: the
// free-running loop may charge the spin, or all but the last pass of the
// poll, at once, and must leave every budget, register, device state and
// printed line exactly as executing it jump by jump does (the traced loop
// never passes over anything).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "scanline/apu/apu.h"
#include "scanline/front/video.h"
#include "scanline/front/vnes.h"
#include "host/headless.h"
#include "ines.h"
#include "scanline/ppu/ppu.h"
#include "support.h"

namespace {

struct FrameStart {
  uint16_t pc;
  uint8_t a, x, y, p, s;
  int32_t cycles_left;
  bool operator==(const FrameStart&) const = default;
};

struct Outcome {
  std::vector<FrameStart> starts;
  std::vector<uint8_t> devices;  // at every frame start, see AtFrameStart
  std::vector<uint8_t> ram;
  std::string out;
};

Outcome* run_now;
uint32_t last_frame;

void AtFrameStart() {
  const Cpu6502& c = *Vnes.cpu;
  run_now->starts.push_back({c.pc, c.acc, c.x, c.y, c.status, c.sp, c.cycles_left});
  // The scan-state block (write toggle, video address, pad bit positions,
  // sprite-0 flags), the port shadows, the read buffer and the sound log.
  std::vector<uint8_t>& d = run_now->devices;
  const uint8_t* scan = &Vnes.write_toggle;
  d.insert(d.end(), scan, scan + 28);
  d.insert(d.end(), Vnes.mem + 0x2000, Vnes.mem + 0x2008);
  d.insert(d.end(), Vnes.mem + 0x4016, Vnes.mem + 0x4018);
  d.push_back(lastPPUread);
  const int events = std::min(apu_event_cnt, APU_EVENT_MAX);
  const uint8_t* count = reinterpret_cast<const uint8_t*>(&events);
  d.insert(d.end(), count, count + sizeof events);
  for (int i = 0; i < events; ++i) {
    const ApuEvent& e = tab_apu_event[i];
    const uint8_t* cycle = reinterpret_cast<const uint8_t*>(&e.cycle);
    d.push_back(e.reg);
    d.push_back(e.value);
    d.insert(d.end(), cycle, cycle + sizeof e.cycle);
  }
  memset(Headless_Keys(), 0, KEY_COUNT);
  if (Vnes.frame_count >= last_frame) Headless_Keys()[KEY_Q] = 1;
}

void NoTrace(const Cpu6502*) {}

Outcome RunFrames(const std::vector<uint8_t>& cart, uint32_t frames, bool traced,
                  uint8_t pending_int = INT_NONE) {
  Outcome run;
  EXPECT_EQ(LoadBytes(cart), 0);
  Vnes.cpu->pending_int = pending_int;
  run.out = Captured([&] {
    InitDisplay();
    run_now = &run;
    last_frame = frames;
    Headless_FrameHook = AtFrameStart;
    if (traced) Trace6502 = NoTrace;
    Run6502(Vnes.cpu);
    Trace6502 = nullptr;
    Headless_FrameHook = nullptr;
  });
  run.ram.assign(Vnes.mem, Vnes.mem + 0x800);
  return run;
}

// Reset: NMI on, then `spin` (the code given, placed at $C005). NMI: a
// delay loop one step longer every frame, so that the spin resumes at a
// different point of its budget each time.
std::vector<uint8_t> SpinCart(const std::vector<uint8_t>& spin) {
  INes c(1, 1);
  c.Code(0xC000, {0xA9, 0x80, 0x8D, 0x00, 0x20});  // LDA #$80; STA $2000
  c.Code(0xC005, spin);
  c.Code(0xC100, {0xE6, 0x10,   // INC $10
                  0xA6, 0x10,   // LDX $10
                  0xCA,         // DEX
                  0xD0, 0xFD,   // BNE -3
                  0x40});       // RTI
  c.Vectors(0xC100, 0xC000, 0xC100);
  return c.Bytes();
}

}  // namespace

TEST(Spin, PassingOverAJumpToItselfChangesNothing) {
  struct Case {
    const char* what;
    std::vector<uint8_t> spin;
    uint32_t frames;
    bool spin_at_top = false;  // $FFFE/$FFFF read 4C FE: the IRQ vector is given up
  };
  const Case cases[] = {
      {"in ROM", {0x4C, 0x05, 0xC0}, 300},                   // JMP $C005
      {"a branch in ROM", {0xA9, 0x00, 0xF0, 0xFE}, 300},    // LDA #0; BEQ *
      {"a branch in work RAM",                               // BCS * at $0400 (carry set)
       {0xA9, 0xB0, 0x8D, 0x00, 0x04, 0xA9, 0xFE, 0x8D, 0x01, 0x04, 0x38, 0x4C, 0x00, 0x04},
       300},
      {"a branch in save RAM",                               // BNE * at $7FF0
       {0xA9, 0xD0, 0x8D, 0xF0, 0x7F, 0xA9, 0xFE, 0x8D, 0xF1, 0x7F, 0x4C, 0xF0, 0x7F}, 3},
      {"in work RAM, through a mirror",                      // $0F00 is $0700
       {0xA9, 0x4C, 0x8D, 0x00, 0x07, 0xA9, 0x00, 0x8D, 0x01, 0x07, 0xA9, 0x0F, 0x8D, 0x02, 0x07,
        0x4C, 0x00, 0x0F},
       300},
      {"in save RAM, where every fetch prints",               // JMP $6000 written at $6000
       {0xA9, 0x4C, 0x8D, 0x00, 0x60, 0xA9, 0x00, 0x8D, 0x01, 0x60, 0xA9, 0x60, 0x8D, 0x02, 0x60,
        0x4C, 0x00, 0x60},
       3},
      {"straddling the end of memory",                       // JMP $FFFE reads $FFFE, $FFFF, $0000
       {0xA9, 0xFF, 0x85, 0x00, 0x4C, 0xFE, 0xFF}, 300, true},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> cart = SpinCart(c.spin);
    if (c.spin_at_top) {
      cart[16 + 0x3FFE] = 0x4C;
      cart[16 + 0x3FFF] = 0xFE;
    }
    const Outcome jumped = RunFrames(cart, c.frames, true);
    const Outcome passed = RunFrames(cart, c.frames, false);
    ASSERT_EQ(jumped.starts.size(), c.frames + 1) << c.what;
    EXPECT_TRUE(passed.starts == jumped.starts) << c.what;
    EXPECT_TRUE(passed.devices == jumped.devices) << c.what;
    EXPECT_TRUE(passed.ram == jumped.ram) << c.what;
    EXPECT_TRUE(passed.out == jumped.out)
        << c.what << ": " << passed.out.size() << " bytes printed, not " << jumped.out.size();
  }
  ResetMachine();
}

TEST(Spin, PassingOverAPollingLoopChangesNothing) {
  struct Case {
    const char* what;
    std::vector<uint8_t> poll;  // at $C005
    uint8_t pending_int = INT_NONE;
  };
  const Case cases[] = {
      {"vertical blank, then a sound register",  // BIT $2002; BPL *-3; STA $4000; JMP $C005
       {0x2C, 0x02, 0x20, 0x10, 0xFB, 0x8D, 0x00, 0x40, 0x4C, 0x05, 0xC0}},
      {"sprite 0 through a mirror, never hit",  // BIT $3FFA; BVC *-3
       {0x2C, 0xFA, 0x3F, 0x50, 0xFB}},
      {"the NMI's count in work RAM",  // LDA $10; STA $11; LDA $10; CMP $11; BEQ; JMP $C005
       {0xA5, 0x10, 0x85, 0x11, 0xA5, 0x10, 0xC5, 0x11, 0xF0, 0xFA, 0x4C, 0x05, 0xC0}},
      {"the status through (zp),Y and abs,X",
       // LDA #2; STA $E0; LDA #$20; STA $E1; LDY #0; LDX #2;
       // LDA ($E0),Y; AND $2000,X; AND #$80; BEQ; JMP $C011
       {0xA9, 0x02, 0x85, 0xE0, 0xA9, 0x20, 0x85, 0xE1, 0xA0, 0x00, 0xA2, 0x02,
        0xB1, 0xE0, 0x3D, 0x00, 0x20, 0x29, 0x80, 0xF0, 0xF7, 0x4C, 0x11, 0xC0}},
      {"a jump back",  // LDA $2002; JMP $C005
       {0xAD, 0x02, 0x20, 0x4C, 0x05, 0xC0}},
      {"the $4015 read and save RAM",  // LDA $4015; ORA $6000; BEQ; JMP
       {0xAD, 0x15, 0x40, 0x0D, 0x00, 0x60, 0xF0, 0xF8, 0x4C, 0x05, 0xC0}},
      {"the data port, whose reads step the address",  // LDA $2007; BEQ; JMP
       {0xAD, 0x07, 0x20, 0xF0, 0xFB, 0x4C, 0x05, 0xC0}},
      {"a joypad, whose reads step the bit",  // LDA $4016; AND #1; BEQ; JMP
       {0xAD, 0x16, 0x40, 0x29, 0x01, 0xF0, 0xF9, 0x4C, 0x05, 0xC0}},
      {"a write inside",  // STA $2005; BIT $2002; BPL; JMP
       {0x8D, 0x05, 0x20, 0x2C, 0x02, 0x20, 0x10, 0xF8, 0x4C, 0x05, 0xC0}},
      {"an interrupt held for CLI",  // SEI; CLI; BIT $2002; BPL; JMP $C005
       {0x78, 0x58, 0x2C, 0x02, 0x20, 0x10, 0xFB, 0x4C, 0x05, 0xC0}, INT_IRQ},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> cart = SpinCart(c.poll);
    const Outcome executed = RunFrames(cart, 200, true, c.pending_int);
    const Outcome passed = RunFrames(cart, 200, false, c.pending_int);
    ASSERT_EQ(executed.starts.size(), 201u) << c.what;
    EXPECT_TRUE(passed.starts == executed.starts) << c.what;
    EXPECT_TRUE(passed.devices == executed.devices) << c.what;
    EXPECT_TRUE(passed.ram == executed.ram) << c.what;
    EXPECT_TRUE(passed.out == executed.out) << c.what;
  }
  ResetMachine();
}

// The free-running loop reads instructions straight from the slot they run
// in: code that switches its own bank must go on in the new bank at once.
TEST(Spin, CodeSwitchingItsOwnBankGoesOnInTheNewBank) {
  INes c(3, 1, 2);  // mapper 2: banks 0 and 1 at $8000, bank 2 fixed at $C000
  c.Code(0xC000, {0x4C, 0x00, 0x80});                    // JMP $8000
  const std::vector<uint8_t> bank0 = {0xA9, 0x01, 0x8D, 0x00, 0x80,  // LDA #1; STA $8000
                                      0xA9, 0x11, 0x85, 0x10,        // LDA #$11; STA $10
                                      0x4C, 0x09, 0x80};             // JMP *
  std::vector<uint8_t> bank1 = bank0;
  bank1[6] = 0x22;                                                   // LDA #$22 in bank 1
  std::copy(bank0.begin(), bank0.end(), c.prg.begin());
  std::copy(bank1.begin(), bank1.end(), c.prg.begin() + 0x4000);
  c.Vectors(0xC000, 0xC000, 0xC000);
  const std::vector<uint8_t> cart = c.Bytes();
  for (bool traced : {true, false}) {
    const Outcome run = RunFrames(cart, 2, traced);
    ASSERT_EQ(run.ram.size(), 0x800u);
    EXPECT_EQ(run.ram[0x10], 0x22) << (traced ? "traced" : "free-running");
  }
  ResetMachine();
}
