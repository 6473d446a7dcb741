// Polling loops: the free-running loop may charge all but the last pass of
// a short loop that only reads, and must leave every budget exactly as
// executing it pass by pass does (the traced loop never passes over
// anything). On the logging bus the number of data accesses shows whether it
// did.
#include <cstring>
#include <string>
#include <vector>

#include "test_bus.h"

namespace {

constexpr uint16_t STATUS = 0x2002;
constexpr uint16_t UNSTEADY = 0x2007;
constexpr int BUDGETS = 40;

struct Outcome {
  std::vector<Cpu6502> at_loop;  // the record at every Loop6502 call
  std::vector<uint8_t> mem;
  size_t data_accesses = 0;  // reads and writes: checking a body only fetches
};

void NoTrace(const Cpu6502*) {}

// The code at $0200 from reset registers; the NMI handler at $0300 counts
// in $10. Status bit 7 rises at every 9th budget and an NMI comes every
// 7th, so that the loops leave and come back at changing points.
Outcome RunLoops(const std::vector<uint8_t>& code, bool traced) {
  bus.Clear();
  Cpu6502 cpu{};
  cpu.period = 113;
  cpu.cycles_left = 113;
  cpu.status = R_FLAG | I_FLAG;
  cpu.sp = 0xFD;
  cpu.pc = 0x0200;
  bus.cpu = &cpu;
  bus.plain = true;
  bus.unsteady = {UNSTEADY};
  bus.status_port = STATUS;
  for (size_t i = 0; i < code.size(); ++i) bus.mem[0x0200 + i] = code[i];
  bus.Put(0x0300, {0xE6, 0x10, 0x40});  // INC $10; RTI
  bus.Put(0xFFFA, {0x00, 0x03});
  Outcome run;
  bus.on_loop = [&run](Cpu6502* c) {
    run.at_loop.push_back(*c);
    const int n = int(run.at_loop.size());
    if (n % 9 == 0) bus.mem[STATUS] |= 0x80;
    return n == BUDGETS ? INT_QUIT : n % 7 == 0 ? INT_NMI : INT_NONE;
  };
  Trace6502 = traced ? NoTrace : nullptr;
  Run6502(&cpu);
  Trace6502 = nullptr;
  for (const Access& a : bus.log) run.data_accesses += a.kind != Bus::Op;
  run.mem.assign(bus.mem, bus.mem + sizeof bus.mem);
  bus.cpu = nullptr;
  return run;
}

TEST(Poll, PassingOverAPollingLoopChangesNothing) {
  struct Case {
    const char* what;
    std::vector<uint8_t> code;
    bool passed;  // whether the free-running loop may charge passes at once
  };
  const Case cases[] = {
      {"a status port",  // BIT $2002; BPL *-3; INC $20; JMP $0200
       {0x2C, 0x02, 0x20, 0x10, 0xFB, 0xE6, 0x20, 0x4C, 0x00, 0x02}, true},
      {"a flag that the NMI sets",  // LDA $10; STA $11; LDA $10; CMP $11; BEQ; JMP
       {0xA5, 0x10, 0x85, 0x11, 0xA5, 0x10, 0xC5, 0x11, 0xF0, 0xFA, 0x4C, 0x00, 0x02}, true},
      {"(zp),Y and abs,X reads with their index as at the head",
       // LDA #2; STA $E0; LDA #$20; STA $E1; LDY #0; LDX #1;
       // LDA ($E0),Y; ORA $2001,X; AND #$80; BEQ; JMP $0200
       {0xA9, 0x02, 0x85, 0xE0, 0xA9, 0x20, 0x85, 0xE1, 0xA0, 0x00, 0xA2, 0x01,
        0xB1, 0xE0, 0x1D, 0x01, 0x20, 0x29, 0x80, 0xF0, 0xF7, 0x4C, 0x00, 0x02}, true},
      {"a jump back",  // LDA $2002; ASL A; JMP $0200
       {0xAD, 0x02, 0x20, 0x0A, 0x4C, 0x00, 0x02}, true},
      {"a read that is not steady",  // LDA $2007; BEQ; JMP
       {0xAD, 0x07, 0x20, 0xF0, 0xFB, 0x4C, 0x00, 0x02}, false},
      {"a count kept in A",  // CLC; ADC #2; BIT $2002; BPL; JMP
       {0x18, 0x69, 0x02, 0x2C, 0x02, 0x20, 0x10, 0xF8, 0x4C, 0x00, 0x02}, false},
      {"a write inside",  // STA $0400; BIT $2002; BPL; JMP
       {0x8D, 0x00, 0x04, 0x2C, 0x02, 0x20, 0x10, 0xF8, 0x4C, 0x00, 0x02}, false},
      {"an index changed in the body",  // LDX $30; LDA $2000,X; BPL; JMP
       {0xA6, 0x30, 0xBD, 0x00, 0x20, 0x10, 0xF9, 0x4C, 0x00, 0x02}, false},
      {"a branch inside",  // LDA $10; BNE +2; LDA $2002; BPL; JMP
       {0xA5, 0x10, 0xD0, 0x00, 0xAD, 0x02, 0x20, 0x10, 0xF6, 0x4C, 0x00, 0x02}, false},
      {"a body longer than 16 bytes",  // 17 bytes of NOPs and a read, BPL
       {0xEA, 0xEA, 0xEA, 0xEA, 0xEA, 0xEA, 0xEA, 0xEA, 0xEA, 0xEA, 0xEA, 0xEA, 0xEA, 0xEA,
        0xAD, 0x02, 0x20, 0x10, 0xED, 0x4C, 0x00, 0x02}, false},
  };
  for (const Case& c : cases) {
    const Outcome executed = RunLoops(c.code, true);
    const Outcome passed = RunLoops(c.code, false);
    ASSERT_EQ(executed.at_loop.size(), size_t(BUDGETS)) << c.what;
    ASSERT_EQ(passed.at_loop.size(), size_t(BUDGETS)) << c.what;
    for (int i = 0; i < BUDGETS; ++i)
      EXPECT_EQ(memcmp(&passed.at_loop[i], &executed.at_loop[i], sizeof(Cpu6502)), 0)
          << c.what << ": budget " << i << ", pc $" << std::hex << passed.at_loop[i].pc
          << " instead of $" << executed.at_loop[i].pc << std::dec << ", cycles "
          << passed.at_loop[i].cycles_left << " instead of " << executed.at_loop[i].cycles_left;
    EXPECT_TRUE(passed.mem == executed.mem) << c.what;
    if (c.passed)
      EXPECT_LT(passed.data_accesses, executed.data_accesses) << c.what;
    else
      EXPECT_EQ(passed.data_accesses, executed.data_accesses) << c.what;
  }
}

}  // namespace
