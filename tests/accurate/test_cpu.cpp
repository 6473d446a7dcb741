// The accurate machine's 2A03 core: the nestest log line by line (when the
// public cartridges are there), and over cartridges of our own the bus
// activity the log cannot show: dummy reads and writes, interrupt polling
// points, the interrupt sequences and their hijacking.
#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "accurate/console.h"
#include "acc_support.h"
#include "ines.h"

namespace {

using acc::Console;

using acc_test::ReadFile;
using acc_test::Machine;


// Every line of the log as the trace writes it: the annotations of memory
// operands included.
TEST(AccCpu, NestestLogLineByLine) {
  const std::string dir = std::string(SHARED_ROMS_DIR) + "/cpu/";
  std::ifstream log(dir + "nestest.log");
  std::vector<uint8_t> file = ReadFile(dir + "nestest.nes");
  if (!log || file.empty()) GTEST_SKIP() << "nestest.nes / nestest.log not in " << dir;
  Machine m;
  std::string why;
  ASSERT_TRUE(m.Load(file, why)) << why;
  Console& c = *m.c;
  c.s.cpu.pc = 0xC000;  // the log's automatic mode
  std::string want;
  int n = 0;
  char got[128];
  std::string previous;
  while (std::getline(log, want)) {
    ++n;
    acc::CpuTraceLine(c, got, sizeof got);
    if (!want.empty() && want.back() == '\r') want.pop_back();
    ASSERT_EQ(std::string(got), want) << "line " << n << "\n after: " << previous;
    previous = got;
    acc::CpuStep(c);
  }
  EXPECT_EQ(n, 8991);
  // The log's last checks leave their results in $02/$03: 0 is a pass.
  EXPECT_EQ(acc::Peek(c, 0x02), 0);
  EXPECT_EQ(acc::Peek(c, 0x03), 0);
}


// --- Cartridges of our own ---
// NROM-128: the program at $C000 (the reset vector), an IRQ/BRK handler at
// $D000 that stores X at $00 and the pushed P at $01, an NMI handler at
// $E000 that stores X at $02 and the pushed P at $03; both then stop on a
// JMP to themselves.
constexpr uint16_t IRQ_HANDLER = 0xD000, NMI_HANDLER = 0xE000;

std::vector<uint8_t> Cart(const std::vector<uint8_t>& program,
                          const std::vector<std::pair<uint16_t, std::vector<uint8_t>>>& more = {}) {
  INes ines(1, 1, 0);
  ines.Vectors(NMI_HANDLER, 0xC000, IRQ_HANDLER);
  ines.Code(0xC000, program);
  ines.Code(IRQ_HANDLER, {0x86, 0x00, 0x68, 0x85, 0x01, 0x4C, 0x05, 0xD0});  // STX $00, PLA, STA $01, JMP *
  ines.Code(NMI_HANDLER, {0x86, 0x02, 0x68, 0x85, 0x03, 0x4C, 0x05, 0xE0});  // STX $02, PLA, STA $03, JMP *
  for (const auto& [addr, bytes] : more) ines.Code(addr, bytes);
  return ines.Bytes();
}

// Runs until PC reaches `pc` (at an instruction boundary) or `steps` run out.
bool RunTo(Console& c, uint16_t pc, int steps = 1000) {
  while (steps-- > 0 && c.s.cpu.pc != pc) acc::CpuStep(c);
  return c.s.cpu.pc == pc;
}

// Machine with RAM $00-$03 marked $FF so that an untouched handler shows.
void Boot(Machine& m, const std::vector<uint8_t>& file) {
  std::string why;
  ASSERT_TRUE(m.Load(file, why)) << why;
  for (int i = 0; i < 4; ++i) m.c->s.ram[i] = 0xFF;
}

// The trace's annotations of memory operands, in the CPU logs' format: the
// effective address after "@", a pointer after "=" (read from page 0 with
// its wrap, JMP's from the same page), then the byte there before the
// instruction; registers show FF, jumps and immediates nothing. Making a
// line changes nothing in the machine.
TEST(AccCpu, TraceAnnotatesMemoryOperands) {
  const std::vector<uint8_t> program = {
      0xA2, 0x03, 0xA0, 0x05, 0xA9, 0x42, 0x85, 0x10,  // LDX #3, LDY #5, LDA #$42, STA $10
      0xB5, 0x0D, 0x96, 0xFE,                          // LDA $0D,X; STX $FE,Y (wraps to $03)
      0xA9, 0x34, 0x85, 0xFF, 0xA9, 0x02, 0x85, 0x00,  // the pointer $0234 at $FF/$00
      0xB1, 0xFF, 0xA9, 0x5A, 0x81, 0xFC,              // LDA ($FF),Y; LDA #$5A; STA ($FC,X)
      0xBD, 0x31, 0x02, 0x99, 0xFF, 0x01,              // LDA $0231,X; STA $01FF,Y
      0x8D, 0x00, 0x60, 0xAD, 0x00, 0x60, 0xAD, 0x00, 0xC0,  // PRG RAM, ROM
      0xAD, 0x02, 0x20, 0x8D, 0x15, 0x40, 0xAD, 0x16, 0x40,  // registers
      0xE7, 0x10, 0x0A, 0xE8, 0x20, 0x50, 0xC0,        // *ISB $10, ASL A, INX, JSR $C050
      0xA9, 0x60, 0x8D, 0xFF, 0x02, 0xA9, 0xC0, 0x8D, 0x00, 0x02,  // $C060 at $02FF/$0200
      0x6C, 0xFF, 0x02};                               // JMP ($02FF): the high byte from $0200
  Machine m;
  std::string why;
  ASSERT_TRUE(m.Load(Cart(program, {{0xC050, {0x60}}, {0xC060, {0x4C, 0x60, 0xC0}}}), why)) << why;
  Console& c = *m.c;
  const char* const want[] = {
      " LDX #$03", " LDY #$05", " LDA #$42", " STA $10 = 00", " LDA $0D,X @ 10 = 42", " STX $FE,Y @ 03 = 00",
      " LDA #$34", " STA $FF = 00", " LDA #$02", " STA $00 = 00", " LDA ($FF),Y = 0234 @ 0239 = 00", " LDA #$5A",
      " STA ($FC,X) @ FF = 0234 = 00", " LDA $0231,X @ 0234 = 5A", " STA $01FF,Y @ 0204 = 00", " STA $6000 = 00",
      " LDA $6000 = 5A", " LDA $C000 = A2", " LDA $2002 = FF", " STA $4015 = FF", " LDA $4016 = FF",
      "*ISB $10 = 42", " ASL A", " INX", " JSR $C050", " RTS", " LDA #$60", " STA $02FF = 00", " LDA #$C0",
      " STA $0200 = 00", " JMP ($02FF) = C060", " JMP $C060"};
  for (const char* w : want) {
    std::vector<uint8_t> before, after;
    acc::ConsoleSave(c, before);
    char got[128];
    acc::CpuTraceLine(c, got, sizeof got);
    acc::ConsoleSave(c, after);
    EXPECT_TRUE(before == after) << got << ": the trace changed the machine";
    std::string line = got;
    const size_t regs = line.find("A:");
    ASSERT_NE(regs, std::string::npos) << line;
    line = line.substr(15, regs - 15);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    EXPECT_EQ(line, w) << got;
    acc::CpuStep(c);
  }
}

TEST(AccCpu, PowerOnAndResetRegisters) {
  Machine m;
  Boot(m, Cart({0xA9, 0x11, 0xA2, 0x22, 0xA0, 0x33, 0x4C, 0x06, 0xC0}));  // LDA #, LDX #, LDY #, JMP *
  Console& c = *m.c;
  EXPECT_EQ(c.s.cycle, 7u);  // the 7-cycle reset sequence
  EXPECT_EQ(c.s.cpu.pc, 0xC000);
  EXPECT_EQ(c.s.cpu.s, 0xFD);
  EXPECT_EQ(c.s.cpu.p, 0x24);
  EXPECT_EQ(c.s.cpu.a | c.s.cpu.x | c.s.cpu.y, 0);
  ASSERT_TRUE(RunTo(c, 0xC006));
  c.s.cpu.p &= ~0x04;
  uint64_t before = c.s.cycle;
  acc::ConsoleReset(c);
  EXPECT_EQ(c.s.cycle - before, 7u);
  EXPECT_EQ(c.s.cpu.pc, 0xC000);
  EXPECT_EQ(c.s.cpu.s, 0xFA);     // three pushes' worth, nothing written
  EXPECT_EQ(c.s.cpu.p & 0x04, 4);  // I set again
  EXPECT_EQ(c.s.cpu.a, 0x11);
  EXPECT_EQ(c.s.cpu.x, 0x22);
  EXPECT_EQ(c.s.cpu.y, 0x33);
}

// Cycles of one instruction (at `at`, reached through `setup` from $C000).
struct Timing {
  const char* what;
  std::vector<uint8_t> setup;  // from $C000; ends by jumping to `at` when it is elsewhere
  uint16_t at;
  std::vector<uint8_t> instr;
  uint64_t cycles;
};

TEST(AccCpu, InstructionCycles) {
  const Timing cases[] = {
      {"LDA abs,X in the page", {0xA2, 0x01}, 0xC002, {0xBD, 0x00, 0x02}, 4},
      {"LDA abs,X across a page", {0xA2, 0xFF}, 0xC002, {0xBD, 0x01, 0x02}, 5},
      {"LDA (zp),Y across a page", {0xA9, 0x01, 0x85, 0x10, 0xA0, 0xFF}, 0xC006, {0xB1, 0x10}, 6},
      {"LDA (zp),Y in the page", {0xA0, 0x01}, 0xC002, {0xB1, 0x10}, 5},
      {"STA abs,X (always the extra read)", {0xA2, 0x01}, 0xC002, {0x9D, 0x00, 0x02}, 5},
      {"INC abs,X", {}, 0xC000, {0xFE, 0x00, 0x02}, 7},
      {"ASL zp", {}, 0xC000, {0x06, 0x10}, 5},
      {"LDA (zp,X)", {}, 0xC000, {0xA1, 0x10}, 6},
      {"BNE not taken", {0xA9, 0x00}, 0xC002, {0xD0, 0x10}, 2},
      {"BNE taken in the page", {0xA9, 0x01}, 0xC002, {0xD0, 0x10}, 3},
      {"BNE taken across a page", {0xA9, 0x01, 0x4C, 0xF0, 0xC0}, 0xC0F0, {0xD0, 0x7F}, 4},
      {"JSR", {}, 0xC000, {0x20, 0x00, 0xC1}, 6},
      {"JMP (ind)", {}, 0xC000, {0x6C, 0x00, 0x02}, 5},
      {"PHA", {}, 0xC000, {0x48}, 3},
      {"PLA", {}, 0xC000, {0x68}, 4},
      {"BRK", {}, 0xC000, {0x00, 0x00}, 7},
      {"SLO abs,Y (unofficial read-modify-write)", {}, 0xC000, {0x1B, 0x00, 0x02}, 7},
      {"NOP abs,X across a page (unofficial)", {0xA2, 0xFF}, 0xC002, {0xFC, 0x01, 0x02}, 5},
  };
  for (const Timing& t : cases) {
    std::vector<uint8_t> prog = t.setup;
    std::vector<std::pair<uint16_t, std::vector<uint8_t>>> more;
    if (t.at == 0xC000 + prog.size()) prog.insert(prog.end(), t.instr.begin(), t.instr.end());
    else more.push_back({t.at, t.instr});
    Machine m;
    Boot(m, Cart(prog, more));
    Console& c = *m.c;
    ASSERT_TRUE(RunTo(c, t.at)) << t.what;
    uint64_t before = c.s.cycle;
    acc::CpuStep(c);
    EXPECT_EQ(c.s.cycle - before, t.cycles) << t.what;
  }
}

TEST(AccCpu, OamDmaTakes513Or514Cycles) {
  // STA $4014 then NOP, started one cycle apart: the DMA lands in the NOP's
  // opcode fetch, one run on each alignment.
  std::vector<uint64_t> seen;
  for (int shift = 0; shift < 2; ++shift) {
    std::vector<uint8_t> prog = {0xA9, 0x02};                                // LDA #$02
    if (shift) prog.insert(prog.end(), {0xA5, 0x00});                         // LDA $00 (3 cycles)
    else prog.insert(prog.end(), {0xEA});                                     // NOP (2)
    uint16_t sta = uint16_t(0xC000 + prog.size());
    prog.insert(prog.end(), {0x8D, 0x14, 0x40, 0xEA, 0x4C, 0x00, 0xD8});     // STA $4014, NOP, JMP
    Machine m;
    Boot(m, Cart(prog));
    Console& c = *m.c;
    ASSERT_TRUE(RunTo(c, sta));
    uint64_t before = c.s.cycle;
    acc::CpuStep(c);
    acc::CpuStep(c);
    seen.push_back(c.s.cycle - before - 4 - 2);
  }
  EXPECT_EQ(std::min(seen[0], seen[1]), 513u);
  EXPECT_EQ(std::max(seen[0], seen[1]), 514u);
}

// Bus activity seen through the pad's shift register: every read of $4016
// shifts one button out, so a dummy read there shows as a button skipped.
// Pad 1 holds only B (bit 1), pad 2 likewise: the first real read gives 0
// (A) unless a dummy read came first. Each program latches the pads
// ($4016 = 1 then 0), does its accesses, then LDA $4016 / $4017 into $10.
struct Probe {
  const char* what;
  std::vector<uint8_t> accesses;
  uint16_t port;  // read into $10 afterwards
  uint8_t held;
  uint8_t bit;    // bit 0 of $10
};

TEST(AccCpu, DummyReadsAndDoubleWrites) {
  const Probe cases[] = {
      {"LDA abs,X across a page reads the unfixed address first",
       {0xA2, 0x17, 0xBD, 0xFF, 0x40}, 0x4016, 0x02, 1},  // $40FF+$17: $4016 read, then $4116
      {"LDA abs,X in the page reads once", {0xA2, 0x00, 0xBD, 0x16, 0x40}, 0x4016, 0x02, 1},
      {"LDA abs reads once", {0xAD, 0x16, 0x40}, 0x4016, 0x02, 1},
      {"no access at all", {0xEA}, 0x4016, 0x02, 0},
      {"STA abs,Y reads the address before writing it",
       {0xA0, 0x16, 0x99, 0x01, 0x40}, 0x4017, 0x02, 1},  // $4017: pad 2 read, then the APU write
      {"DEC abs writes the old value, then the new one",
       {0xCE, 0x16, 0x40}, 0x4016, 0x01, 1},  // reads $41, writes $41 (strobe: reload), then $40
  };
  for (const Probe& pr : cases) {
    std::vector<uint8_t> prog = {0xA9, 0x01, 0x8D, 0x16, 0x40, 0xA9, 0x00, 0x8D, 0x16, 0x40};
    prog.insert(prog.end(), pr.accesses.begin(), pr.accesses.end());
    prog.insert(prog.end(), {0xAD, uint8_t(pr.port), 0x40, 0x85, 0x10, 0x4C, 0x00, 0xD8});
    Machine m;
    Boot(m, Cart(prog));
    Console& c = *m.c;
    c.s.pads.held[0] = c.s.pads.held[1] = pr.held;
    ASSERT_TRUE(RunTo(c, 0xD800)) << pr.what;
    EXPECT_EQ(c.s.ram[0x10] & 1, pr.bit) << pr.what;
    EXPECT_EQ(c.s.ram[0x10] & 0xE0, 0x40) << pr.what << ": the open bus bits of $4016/$4017";
  }
}

TEST(AccCpu, OpenBusIsTheLastByteOnTheBus) {
  Machine m;
  Boot(m, Cart({0xAD, 0x00, 0x50, 0x85, 0x10,     // LDA $5000: the address's high byte
                0xA2, 0x10, 0xBD, 0xF8, 0x40,     // LDA $40F8,X: $4108 across a page, after a $4008 read
                0x85, 0x11, 0x4C, 0x00, 0xD8}));
  Console& c = *m.c;
  ASSERT_TRUE(RunTo(c, 0xD800));
  EXPECT_EQ(c.s.ram[0x10], 0x50);
  EXPECT_EQ(c.s.ram[0x11], 0x40);
}

// Interrupt polling: the IRQ line is the board's output, held by the test.
// The handler stores X, so X's value shows after which instruction the IRQ
// was taken.
struct Latency {
  const char* what;
  std::vector<uint8_t> program;
  int assert_after;  // instructions run before the IRQ line goes up (-1: from the start)
  uint8_t x_seen;    // $00 as the handler left it ($FF: no IRQ)
};

TEST(AccCpu, InterruptPollingPoints) {
  const Latency cases[] = {
      {"CLI takes effect after the next instruction",
       {0x58, 0xA2, 0x01, 0xA2, 0x02, 0x4C, 0x05, 0xC0}, -1, 0x01},
      {"PLP clearing I likewise",
       {0xA9, 0x00, 0x48, 0x28, 0xA2, 0x01, 0xA2, 0x02, 0x4C, 0x08, 0xC0}, -1, 0x01},
      {"RTI clearing I at once",
       {0xA9, 0xC0, 0x48, 0xA9, 0x0A, 0x48, 0xA9, 0x00, 0x48, 0x40,  // push $C00A and P=0, RTI
        0xA2, 0x01, 0xA2, 0x02, 0x4C, 0x0E, 0xC0}, -1, 0x00},
      {"SEI still lets an IRQ polled before it through",
       {0x58, 0xA2, 0x01, 0x78, 0xA2, 0x02, 0x4C, 0x06, 0xC0}, 2, 0x01},
      {"I set: no IRQ", {0xA2, 0x01, 0xA2, 0x02, 0x4C, 0x04, 0xC0}, -1, 0xFF},
  };
  for (const Latency& l : cases) {
    Machine m;
    Boot(m, Cart(l.program));
    Console& c = *m.c;
    if (l.assert_after < 0) c.s.board.irq = true;
    for (int i = 0; i < 40; ++i) {
      if (i == l.assert_after) c.s.board.irq = true;
      acc::CpuStep(c);
    }
    EXPECT_EQ(c.s.ram[0], l.x_seen) << l.what;
    if (l.x_seen != 0xFF) {
      EXPECT_EQ(c.s.ram[1] & 0x30, 0x20) << l.what << ": IRQ pushes B clear";
    }
  }
}

TEST(AccCpu, InterruptSequences) {
  // BRK pushes B set and goes through $FFFE; PHP pushes B set too.
  {
    Machine m;
    Boot(m, Cart({0xA2, 0x07, 0x08, 0x68, 0x85, 0x10, 0x00, 0x00}));  // LDX #7, PHP, PLA, STA $10, BRK
    Console& c = *m.c;
    ASSERT_TRUE(RunTo(c, 0xC006));
    uint64_t before = c.s.cycle;
    acc::CpuStep(c);
    EXPECT_EQ(c.s.cycle - before, 7u);
    EXPECT_EQ(c.s.cpu.pc, IRQ_HANDLER);
    ASSERT_TRUE(RunTo(c, IRQ_HANDLER + 5));
    EXPECT_EQ(c.s.ram[0x10], 0x34);  // PHP: P $24 | B
    EXPECT_EQ(c.s.ram[0], 0x07);
    EXPECT_EQ(c.s.ram[1], 0x34);     // BRK: B and bit 5
    EXPECT_EQ(c.s.cpu.s, 0xFD - 2);  // PC's two bytes left on the stack
  }
  // An IRQ sequence takes 7 cycles and pushes the address of the next
  // instruction.
  {
    Machine m;
    Boot(m, Cart({0x58, 0xEA, 0xEA, 0xEA}));  // CLI, NOP ...
    Console& c = *m.c;
    c.s.board.irq = true;
    acc::CpuStep(c);  // CLI
    acc::CpuStep(c);  // NOP: the IRQ is polled at its end
    ASSERT_TRUE(acc::CpuInterruptNext(c.s.cpu));
    uint64_t before = c.s.cycle;
    acc::CpuStep(c);
    EXPECT_EQ(c.s.cycle - before, 7u);
    EXPECT_EQ(c.s.cpu.pc, IRQ_HANDLER);
    EXPECT_EQ(c.s.ram[0x1FD], 0xC0);
    EXPECT_EQ(c.s.ram[0x1FC], 0x02);
    EXPECT_EQ(c.s.ram[0x1FB] & 0x30, 0x20);
    EXPECT_EQ(c.s.cpu.p & 0x04, 4);
  }
  // An NMI seen during BRK's first cycles takes the sequence over: the NMI
  // vector, with BRK's B still pushed; the NMI is not taken again.
  {
    Machine m;
    Boot(m, Cart({0xA2, 0x05, 0x00, 0x00, 0xEA}));
    Console& c = *m.c;
    ASSERT_TRUE(RunTo(c, 0xC002));
    c.s.cpu.nmi_pending = true;  // an edge the last poll did not see
    acc::CpuStep(c);
    EXPECT_EQ(c.s.cpu.pc, NMI_HANDLER);
    ASSERT_TRUE(RunTo(c, NMI_HANDLER + 5));
    EXPECT_EQ(c.s.ram[2], 0x05);
    EXPECT_EQ(c.s.ram[3] & 0x30, 0x30);
    EXPECT_FALSE(c.s.cpu.nmi_pending);
    for (int i = 0; i < 10; ++i) acc::CpuStep(c);
    EXPECT_EQ(c.s.cpu.pc, NMI_HANDLER + 5);
  }
}

TEST(AccCpu, JammedCoreLetsTimePass) {
  Machine m;
  Boot(m, Cart({0xA9, 0x01, 0x02, 0xA9, 0x02}));  // LDA #1, KIL, LDA #2
  Console& c = *m.c;
  uint64_t before = c.s.cycle;
  for (int i = 0; i < 3; ++i) acc::ConsoleRunFrame(c, 0, 0);
  EXPECT_TRUE(c.s.cpu.jammed);
  EXPECT_EQ(c.s.cpu.a, 0x01);
  EXPECT_GT(c.s.cycle - before, 2 * 29780u);  // the frames went by
  acc::ConsoleReset(c);
  EXPECT_FALSE(c.s.cpu.jammed);
  EXPECT_EQ(c.s.cpu.pc, 0xC000);
}

// The loop runner against CpuStep, one instruction at a time: every opcode
// it may take, from RAM, with random registers, memory and operands (some
// pointing at I/O, some crossing pages); the runner either refuses and
// changes nothing or leaves the whole state as CpuStep does (a branch to
// itself runs until the next event).
TEST(AccCpu, LoopRunnerStepsAsTheCoreDoes) {
  INes ines(1, 1, 0);
  ines.Vectors(0xC000, 0xC000, 0xC000);
  ines.Code(0xC000, {0x4C, 0x00, 0xC0});
  Machine a, b;
  std::string why;
  ASSERT_TRUE(a.Load(ines.Bytes(), why)) << why;
  ASSERT_TRUE(b.Load(ines.Bytes(), why)) << why;
  acc::ConsoleRunFrame(*a.c, 0, 0);
  const acc::State base = a.c->s;  // just after a vblank start: the next event is lines away
  auto snapshot = [](const Console& c) {
    std::vector<uint8_t> out;
    acc::ConsoleSave(c, out);
    return out;
  };
  uint32_t seed = 12345;
  auto rnd = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return uint8_t(seed >> 16);
  };
  const uint8_t highs[] = {0x00, 0x01, 0x05, 0x07, 0x1F, 0x20, 0x40, 0x60, 0x80, 0xC0, 0xFF};
  int ran = 0;
  for (int op = 0; op < 256; ++op) {
    for (int trial = 0; trial < 40; ++trial) {
      a.c->s = base;
      acc::State& s = a.c->s;
      for (uint8_t& m : s.ram) m = rnd();
      s.ram[0x600] = uint8_t(op);
      s.ram[0x601] = rnd();
      s.ram[0x602] = highs[rnd() % sizeof highs];
      s.cpu.pc = 0x600;
      s.cpu.a = rnd();
      s.cpu.x = rnd();
      s.cpu.y = rnd();
      s.cpu.s = rnd();
      s.cpu.p = uint8_t((rnd() & ~0x10) | 0x20);
      if (acc::CpuQuickLength(*a.c, 0x600) == 0) break;  // not one the runner takes
      b.c->s = s;
      const std::vector<uint8_t> before = snapshot(*a.c);
      if (acc::CpuQuickRun(*a.c, 0x600, 0x600, s.next_event) == 0) {
        EXPECT_EQ(snapshot(*a.c), before) << "opcode " << op << ": refused, but changed the state";
        continue;
      }
      ++ran;
      while (b.c->s.cycle < a.c->s.cycle) acc::CpuStep(*b.c);  // one instruction (more for a branch to itself)
      ASSERT_EQ(snapshot(*a.c), snapshot(*b.c)) << "opcode " << op << ", trial " << trial;
    }
  }
  EXPECT_GT(ran, 5000);
}

}  // namespace
