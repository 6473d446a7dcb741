// The frame around the instructions: reset, interrupt entry, the budget and
// the scanline call, deferred delivery, unrecognized opcodes, tracing.
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "support.h"
#include "test_bus.h"

namespace {

constexpr Bus OP = Bus::Op, RD = Bus::Rd, WR = Bus::Wr;
constexpr uint8_t NOP = 0xEA;

void FillNops() { memset(bus.mem, NOP, sizeof bus.mem); }

TEST_F(CpuTest, ResetLoadsRegistersAndVector) {
  bus.Put(0xFFFC, {0x34, 0x12});
  cpu.acc = cpu.x = cpu.y = 0x55;
  cpu.status = 0xFF;
  cpu.sp = 0x10;
  cpu.cycles_left = -9;
  cpu.pending_int = 2;
  cpu.int_deferred = 1;
  cpu.saved_cycles = 77;
  cpu.tag = 0xABCD;
  cpu.warn_unknown = 1;
  Reset6502(&cpu);
  EXPECT_EQ(bus.log, (std::vector<Access>{{RD, 0xFFFC, 0x34}, {RD, 0xFFFD, 0x12}}));
  EXPECT_EQ(cpu.pc, 0x1234);
  EXPECT_EQ(cpu.acc | cpu.x | cpu.y, 0);
  EXPECT_EQ(cpu.status, 0x22);
  EXPECT_EQ(cpu.sp, 0xFF);
  EXPECT_EQ(cpu.cycles_left, 113);
  EXPECT_EQ(cpu.pending_int, 0);
  EXPECT_EQ(cpu.int_deferred, 0);
  EXPECT_EQ(cpu.saved_cycles, 77);
  EXPECT_EQ(cpu.tag, 0xABCDu);
  EXPECT_EQ(cpu.warn_unknown, 1);
  EXPECT_EQ(cpu.period, 113);
}

// ---------------------------------------------------------------------------
// Interrupt entry.

TEST_F(CpuTest, IrqWithIClearPushesAndVectors) {
  bus.Put(0xFFFE, {0x00, 0x90});
  cpu.pc = 0x8123;
  cpu.sp = 0xFF;
  cpu.status = 0x39;  // B and D set: B must not reach the stack, D is cleared
  Int6502(&cpu, INT_IRQ);
  EXPECT_EQ(bus.log, (std::vector<Access>{{WR, 0x01FF, 0x81}, {WR, 0x01FE, 0x23}, {WR, 0x01FD, 0x29},
                                          {RD, 0xFFFE, 0x00}, {RD, 0xFFFF, 0x90}}));
  EXPECT_EQ(cpu.pc, 0x9000);
  EXPECT_EQ(cpu.sp, 0xFC);
  EXPECT_EQ(cpu.status, 0x35);
  EXPECT_EQ(cpu.cycles_left, 106);
}

TEST_F(CpuTest, IrqWithISetIsDropped) {
  cpu.pc = 0x8123;
  cpu.status = 0x24;
  Cpu6502 before = cpu;
  Int6502(&cpu, INT_IRQ);
  EXPECT_TRUE(bus.log.empty());
  EXPECT_EQ(memcmp(&before, &cpu, sizeof cpu), 0);
}

TEST_F(CpuTest, NmiIgnoresIAndLeavesIt) {
  bus.Put(0xFFFA, {0x00, 0xA0});
  for (uint8_t p : {uint8_t(0x2C), uint8_t(0x28)}) {
    bus.log.clear();
    cpu.status = p;
    cpu.sp = 0xFF;
    cpu.pc = 0x8123;
    Int6502(&cpu, INT_NMI);
    EXPECT_EQ(bus.log.size(), 5u);
    EXPECT_EQ(bus.log[2], (Access{WR, 0x01FD, p}));
    EXPECT_EQ(bus.log[3], (Access{RD, 0xFFFA, 0x00}));
    EXPECT_EQ(cpu.pc, 0xA000);
    EXPECT_EQ(cpu.status, p & ~D_FLAG);
  }
}

TEST_F(CpuTest, InterruptStackWrapsAtS01) {
  cpu.sp = 0x01;
  cpu.pc = 0x1234;
  Int6502(&cpu, INT_NMI);
  ASSERT_GE(bus.log.size(), 3u);
  EXPECT_EQ(bus.log[0].addr, 0x0101);
  EXPECT_EQ(bus.log[1].addr, 0x0100);
  EXPECT_EQ(bus.log[2].addr, 0x01FF);
  EXPECT_EQ(cpu.sp, 0xFE);
}

TEST_F(CpuTest, OnlyLowByteOfCodeCounts) {
  for (int code : {0, 3, 4, 0xFF, 0x100}) {
    Int6502(&cpu, code);
    EXPECT_TRUE(bus.log.empty()) << code;
  }
  Int6502(&cpu, 0x102);  // an NMI
  EXPECT_EQ(bus.log.size(), 5u);
}

// ---------------------------------------------------------------------------
// Budget and the scanline call.

// A run from $0200 over NOPs (after the case's own code) until the scanline
// call answers 3. Nothing is pushed in any of them: the budget and the
// answers alone decide where the run ends.
struct BudgetCase {
  const char* name;
  std::vector<uint8_t> code;   // at $0200
  int32_t cycles_left;
  int32_t period;
  uint8_t status;
  std::vector<int> answers;    // of the scanline calls, in order
  uint16_t end_pc;             // Run6502's answer and the record's PC
  std::vector<int32_t> loops;  // cycles_left at each scanline call
  int reads;                   // data reads; every other access is a fetch
};

const BudgetCase kBudgetCases[] = {
    // 1 - 4 = -3, then a fresh 113: 57 NOPs end at -1 (a carried overshoot
    // would end after 55 at 0).
    {"OvershootIsDropped", {0xAD, 0x00, 0x30}, 1, 113, R_FLAG, {0, 3}, 0x0203 + 57, {-3, -1}, 1},
    {"EndingAtZeroCallsLoop", {}, 2, 113, R_FLAG, {}, 0x0201, {0}, 0},
    {"EveryBudgetRunsAnInstruction", {}, -50, 0, R_FLAG, {0, 0, 3}, 0x0203, {-52, -2, -2}, 0},
    {"AnswerThreeUsesOnlyItsLowByte", {}, 1, 113, R_FLAG, {0x103}, 0x0201, {-1}, 0},
    {"AnswerFourStopsAtOnce", {}, 1, 113, R_FLAG, {4, 0, 3}, 0x0201, {-1}, 0},
    {"AnswerFiveDoesNothing", {}, 1, 113, R_FLAG, {5, 3}, 0x0201 + 57, {-1, -1}, 0},
    {"IrqAnswerWithISetIsDropped", {}, 1, 113, R_FLAG | I_FLAG, {1, 3}, 0x0201 + 57, {-1, -1}, 0},
};

class Budget : public CpuTest, public testing::WithParamInterface<BudgetCase> {};

TEST_P(Budget, RunEndsWhereBudgetAndAnswersSay) {
  const BudgetCase& c = GetParam();
  FillNops();
  for (size_t i = 0; i < c.code.size(); ++i) bus.mem[0x0200 + i] = c.code[i];
  cpu.pc = 0x0200;
  cpu.cycles_left = c.cycles_left;
  cpu.period = c.period;
  cpu.status = c.status;
  bus.answers.assign(c.answers.begin(), c.answers.end());
  EXPECT_EQ(Run6502(&cpu), c.end_pc);
  EXPECT_EQ(cpu.pc, c.end_pc);
  EXPECT_EQ(bus.loop_cycles, c.loops);
  EXPECT_EQ(cpu.sp, 0xFD);
  int reads = 0;
  for (const Access& a : bus.log) {
    EXPECT_NE(a.kind, WR) << a.addr;
    reads += a.kind == RD;
  }
  EXPECT_EQ(reads, c.reads);
}

INSTANTIATE_TEST_SUITE_P(CpuTest, Budget, testing::ValuesIn(kBudgetCases), CaseName());

// After answer 4 the record holds the spent budget; Resume6502 goes on as
// if that call had answered its code, with a budget from the record as it
// is then (a load at the frame start may have replaced it).
TEST_F(CpuTest, ResumeAfterTheFrameAnswerTakesTheRecordAsItIsThen) {
  FillNops();
  bus.Put(0xFFFA, {0x00, 0x90});
  cpu.pc = 0x0200;
  cpu.cycles_left = 1;
  cpu.sp = 0xFF;
  bus.answers = {4};
  EXPECT_EQ(Run6502(&cpu), 0x0201);
  EXPECT_EQ(cpu.cycles_left, -1);
  cpu.period = 21;
  bus.answers = {3};
  // An NMI (7 cycles) out of the fresh 21: 7 NOPs from the vector.
  EXPECT_EQ(Resume6502(&cpu, INT_NMI), 0x9000 + 7);
  EXPECT_EQ(bus.loop_cycles, (std::vector<int32_t>{-1, 0}));
  EXPECT_EQ(cpu.sp, 0xFC);
  EXPECT_EQ(bus.mem[0x01FE], 0x01);  // return address $0201
  // Resumed with the stop code, it returns without running.
  const size_t accesses = bus.log.size();
  EXPECT_EQ(Resume6502(&cpu, INT_QUIT), 0x9007);
  EXPECT_EQ(bus.log.size(), accesses);
}

TEST_F(CpuTest, IrqAnswerComesOutOfTheFreshBudget) {
  FillNops();
  bus.Put(0xFFFE, {0x00, 0x90});
  cpu.pc = 0x0200;
  cpu.cycles_left = 1;
  cpu.sp = 0xFF;
  bus.answers = {1, 3};
  // 113 - 7 = 106 cycles: 53 NOPs from the vector.
  EXPECT_EQ(Run6502(&cpu), 0x9000 + 53);
  EXPECT_EQ(bus.loop_cycles, (std::vector<int32_t>{-1, 0}));
  EXPECT_EQ(cpu.sp, 0xFC);
  EXPECT_EQ(bus.mem[0x01FE], 0x01);  // return address $0201
  EXPECT_TRUE(cpu.status & I_FLAG);
}

TEST_F(CpuTest, RegistersComeBackFromTheRecordAfterLoop) {
  FillNops();
  cpu.pc = 0x0200;
  cpu.cycles_left = 1;
  int calls = 0;
  bus.on_loop = [&calls](Cpu6502* c) {
    if (calls++ == 0) {
      EXPECT_EQ(c->pc, 0x0201);  // current when the call comes
      EXPECT_EQ(c->cycles_left, -1);
      // A loaded snapshot: new registers, period and budget.
      c->pc = 0x4000;
      c->x = 0x41;
      c->period = 10;
      c->cycles_left = 999;
      return INT_NONE;
    }
    return INT_QUIT;
  };
  bus.Put(0x4000, {0xE8});  // INX
  EXPECT_EQ(Run6502(&cpu), 0x4000 + 5);  // 10 cycles: INX and 4 NOPs
  EXPECT_EQ(cpu.x, 0x42);
  EXPECT_EQ(bus.loop_cycles, (std::vector<int32_t>{-1, 0}));
}

TEST_F(CpuTest, ExtremeBudgetsFromALoadedRecordStaySpent) {
  FillNops();
  cpu.pc = 0x0200;
  cpu.cycles_left = INT32_MIN;
  cpu.period = INT32_MIN;
  bus.answers = {0, 0, 3};
  EXPECT_EQ(Run6502(&cpu), 0x0203);  // one instruction per budget, no wrap

  cpu.period = 113;
  cpu.cycles_left = 1;
  cpu.int_deferred = 1;
  cpu.saved_cycles = INT32_MIN;
  cpu.pending_int = INT_NONE;
  bus.loop_cycles.clear();
  EXPECT_EQ(Run6502(&cpu), 0x0205);  // grace NOP, one NOP on the restored budget, stop
  EXPECT_EQ(bus.loop_cycles.size(), 1u);
}

// ---------------------------------------------------------------------------
// Deferred delivery after CLI and PLP.

// Records the record as the trace hook sees it, with the scanline calls so far.
struct Traced {
  Cpu6502 cpu;
  size_t loops;
};
std::vector<Traced> traced;
void TraceInto(const Cpu6502* c) { traced.push_back({*c, bus.loop_cycles.size()}); }

TEST_F(CpuTest, CliWithPendingIrqDeliversAfterOneInstruction) {
  FillNops();
  bus.Put(0x0200, {0x58});  // CLI, then NOPs
  bus.Put(0xFFFE, {0x00, 0x90});
  cpu.pc = 0x0200;
  cpu.cycles_left = 50;
  cpu.status = R_FLAG | I_FLAG;
  cpu.pending_int = INT_IRQ;

  Exec6502(&cpu);
  EXPECT_EQ(cpu.int_deferred, 1);
  EXPECT_EQ(cpu.saved_cycles, 48);
  EXPECT_EQ(cpu.cycles_left, 1);
  EXPECT_EQ(cpu.status & I_FLAG, 0);

  traced.clear();
  Trace6502 = TraceInto;
  Run6502(&cpu);
  ASSERT_GE(traced.size(), 2u);
  EXPECT_EQ(traced[0].cpu.pc, 0x0201);
  EXPECT_EQ(traced[0].cpu.cycles_left, 1);
  // The NOP leaves -1; 48 - 1 - 1 = 46, less the interrupt's 7.
  EXPECT_EQ(traced[1].cpu.pc, 0x9000);
  EXPECT_EQ(traced[1].cpu.cycles_left, 39);
  EXPECT_EQ(traced[1].loops, 0u);
  EXPECT_EQ(cpu.int_deferred, 0);
  EXPECT_EQ(cpu.pending_int, INT_IRQ);  // delivery does not clear it
  EXPECT_EQ(bus.mem[0x01FB], R_FLAG);   // pushed P: I was clear
  EXPECT_EQ(bus.mem[0x01FC], 0x02);     // return to $0202
}

TEST_F(CpuTest, PlpArmsOnlyWhenItClearsASetI) {
  struct Case {
    uint8_t pending, p_before, pulled;
    bool armed;
  } cases[] = {
      {INT_IRQ, 0x24, 0x20, true},
      {INT_NMI, 0x24, 0x00, true},
      {INT_IRQ, 0x24, 0x24, false},  // I stays set
      {INT_IRQ, 0x20, 0x20, false},  // I was already clear
      {0, 0x24, 0x20, false},        // nothing held
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "pending " << int(c.pending) << " P " << int(c.p_before)
                                    << " pulled " << int(c.pulled));
    cpu.int_deferred = 0;
    cpu.saved_cycles = 0;
    cpu.cycles_left = 40;
    cpu.pending_int = c.pending;
    cpu.status = c.p_before;
    cpu.sp = 0xFC;
    bus.mem[0x01FD] = c.pulled;
    Step(0x0200, {0x28});
    EXPECT_EQ(cpu.int_deferred, c.armed);
    EXPECT_EQ(cpu.cycles_left, c.armed ? 1 : 36);
    if (c.armed) {
      EXPECT_EQ(cpu.saved_cycles, 36);
    }
    EXPECT_EQ(cpu.status, c.pulled | R_FLAG);
  }
}

TEST_F(CpuTest, OnlyCliAndPlpArm) {
  cpu.pending_int = INT_IRQ;
  cpu.status = R_FLAG | I_FLAG;
  cpu.sp = 0xFA;
  bus.Put(0x01FB, {0x20, 0x00, 0x03});  // RTI pulls P with I clear
  Step(0x0200, {0x40});
  EXPECT_EQ(cpu.int_deferred, 0);
  EXPECT_EQ(cpu.cycles_left, 113 - 6);
  EXPECT_EQ(cpu.status, 0x20);

  // CLI with I already clear, then SEI: nothing armed.
  Step(0x0200, {0x58});
  Step(0x0200, {0x78});
  EXPECT_EQ(cpu.int_deferred, 0);
}

TEST_F(CpuTest, ExecNeverDeliversADeferredCode) {
  FillNops();
  bus.Put(0x0200, {0x58});
  cpu.pc = 0x0200;
  cpu.status = R_FLAG | I_FLAG;
  cpu.pending_int = INT_NMI;
  Exec6502(&cpu);
  bus.log.clear();
  EXPECT_EQ(Exec6502(&cpu), 0x0202);
  EXPECT_EQ(cpu.cycles_left, -1);
  EXPECT_EQ(cpu.int_deferred, 1);
  EXPECT_EQ(bus.log.size(), 1u);
}

// ---------------------------------------------------------------------------
// Unrecognized opcodes.

TEST_F(CpuTest, UnrecognizedOpcodeIsAOneByteNoOp) {
  for (auto [op, cost] : {std::pair<uint8_t, int>{0x02, 2}, {0xFF, 7}, {0x80, 2}, {0x03, 8}}) {
    cpu.acc = 0x11;
    cpu.status = 0x20;
    int charged = 0;
    EXPECT_EQ(Captured([&] { charged = Step(0x0300, {op}); }), "");
    EXPECT_EQ(charged, cost);
    EXPECT_EQ(cpu.pc, 0x0301);
    EXPECT_EQ(cpu.acc, 0x11);
    EXPECT_EQ(cpu.status, 0x20);
    EXPECT_EQ(bus.log, (std::vector<Access>{{OP, 0x0300, op}}));
  }
}

TEST_F(CpuTest, UnrecognizedOpcodeReportWhenAsked) {
  cpu.warn_unknown = 1;
  cpu.tag = 0xDEADBEEF;
  EXPECT_EQ(Captured([&] { Step(0xC0FF, {0xFF}); }),
            "[M6502 DEADBEEF] Unrecognized instruction: $FF at PC=$C0FF\n");
  EXPECT_EQ(bus.log, (std::vector<Access>{{OP, 0xC0FF, 0xFF}, {OP, 0xC0FF, 0xFF}}));
  EXPECT_EQ(cpu.pc, 0xC100);
}

// ---------------------------------------------------------------------------
// Tracing.

TEST_F(CpuTest, TraceSeesEveryInstructionWithCurrentRegisters) {
  bus.Put(0x0200, {0xA9, 0x05, 0xAA, 0xE8});  // LDA #5, TAX, INX
  cpu.pc = 0x0200;
  cpu.cycles_left = 6;
  traced.clear();
  Trace6502 = TraceInto;
  EXPECT_EQ(Run6502(&cpu), 0x0204);
  ASSERT_EQ(traced.size(), 3u);
  const uint16_t pcs[] = {0x0200, 0x0202, 0x0203};
  const uint8_t as[] = {0, 5, 5}, xs[] = {0, 0, 5};
  const int32_t budgets[] = {6, 4, 2};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(traced[i].cpu.pc, pcs[i]) << i;
    EXPECT_EQ(traced[i].cpu.acc, as[i]) << i;
    EXPECT_EQ(traced[i].cpu.x, xs[i]) << i;
    EXPECT_EQ(traced[i].cpu.cycles_left, budgets[i]) << i;
  }
}

}  // namespace
