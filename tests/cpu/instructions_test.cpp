// Instruction semantics: flags, decimal arithmetic, addressing wraps and the
// exact bus traffic of each kind of access.
#include <optional>
#include <string>
#include <vector>

#include "test_bus.h"

namespace {

struct Regs {
  uint8_t a = 0, x = 0, y = 0, s = 0xFD, p = R_FLAG;
};

void SetRegs(Cpu6502& cpu, const Regs& r) {
  cpu.acc = r.a;
  cpu.x = r.x;
  cpu.y = r.y;
  cpu.sp = r.s;
  cpu.status = r.p;
}

std::string Hex(unsigned v) {
  char text[8];
  snprintf(text, sizeof text, v > 0xFF ? "$%04X" : "$%02X", v);
  return text;
}

// ---------------------------------------------------------------------------
// Flags and results. Code at $0200, memory operands at $0010.

struct FlagCase {
  const char* name;
  std::vector<uint8_t> code;
  Regs in;
  uint8_t m;
  Regs out;
  std::optional<uint8_t> out_m;
};

const FlagCase kFlagCases[] = {
    // Binary add: V from the operands' signs, C from bit 8.
    {"ADC 7F+01 overflows", {0x69, 0x01}, {.a = 0x7F, .p = 0x20}, 0, {.a = 0x80, .p = 0xE0}, {}},
    {"ADC recomputes V", {0x69, 0x00}, {.a = 0x00, .p = 0x60}, 0, {.a = 0x00, .p = 0x22}, {}},
    {"ADC carries out", {0x69, 0xFF}, {.a = 0x01, .p = 0x20}, 0, {.a = 0x00, .p = 0x23}, {}},
    {"ADC 80+80", {0x69, 0x80}, {.a = 0x80, .p = 0x20}, 0, {.a = 0x00, .p = 0x63}, {}},
    {"ADC adds C", {0x65, 0x10}, {.a = 0x10, .p = 0x21}, 0x20, {.a = 0x31, .p = 0x20}, {}},
    // Binary subtract: C = no borrow.
    {"SBC 00-01 borrows", {0xE9, 0x01}, {.a = 0x00, .p = 0x21}, 0, {.a = 0xFF, .p = 0xA0}, {}},
    {"SBC 80-01 overflows", {0xE9, 0x01}, {.a = 0x80, .p = 0x21}, 0, {.a = 0x7F, .p = 0x61}, {}},
    {"SBC 7F-FF overflows", {0xE9, 0xFF}, {.a = 0x7F, .p = 0x21}, 0, {.a = 0x80, .p = 0xE0}, {}},
    {"SBC takes the borrow", {0xE9, 0x00}, {.a = 0x05, .p = 0x20}, 0, {.a = 0x04, .p = 0x21}, {}},
    {"SBC equal gives zero", {0xE5, 0x10}, {.a = 0x42, .p = 0x61}, 0x42, {.a = 0x00, .p = 0x23}, {}},
    // Compares: unsigned C, N Z from the difference, V untouched.
    {"CMP equal", {0xC9, 0x10}, {.a = 0x10, .p = 0x20}, 0, {.a = 0x10, .p = 0x23}, {}},
    {"CMP below", {0xC9, 0x20}, {.a = 0x10, .p = 0x21}, 0, {.a = 0x10, .p = 0xA0}, {}},
    {"CMP unsigned above", {0xC9, 0x01}, {.a = 0x80, .p = 0xE0}, 0, {.a = 0x80, .p = 0x61}, {}},
    {"CPX below", {0xE0, 0x05}, {.x = 0x04, .p = 0x21}, 0, {.x = 0x04, .p = 0xA0}, {}},
    {"CPY zp equal", {0xC4, 0x10}, {.y = 0x30, .p = 0x20}, 0x30, {.y = 0x30, .p = 0x23}, {}},
    // BIT: N and V from M, Z from A AND M.
    {"BIT sets N V Z", {0x24, 0x10}, {.a = 0x3F, .p = 0x20}, 0xC0, {.a = 0x3F, .p = 0xE2}, {}},
    {"BIT clears N V Z", {0x2C, 0x10, 0x00}, {.a = 0xFF, .p = 0xE2}, 0x01, {.a = 0xFF, .p = 0x20}, {}},
    // Shifts and rotates: C = the bit shifted out.
    {"ASL A", {0x0A}, {.a = 0x81, .p = 0x20}, 0, {.a = 0x02, .p = 0x21}, {}},
    {"LSR A to zero", {0x4A}, {.a = 0x01, .p = 0xA0}, 0, {.a = 0x00, .p = 0x23}, {}},
    {"ROL A takes C", {0x2A}, {.a = 0x80, .p = 0x21}, 0, {.a = 0x01, .p = 0x21}, {}},
    {"ROR A takes C", {0x6A}, {.a = 0x01, .p = 0x21}, 0, {.a = 0x80, .p = 0xA1}, {}},
    {"ASL zp", {0x06, 0x10}, {.p = 0x21}, 0x40, {.p = 0xA0}, 0x80},
    {"ROR zp", {0x66, 0x10}, {.p = 0x20}, 0x02, {.p = 0x20}, 0x01},
    {"LSR abs", {0x4E, 0x10, 0x00}, {.p = 0xA1}, 0x80, {.p = 0x20}, 0x40},
    {"DEC zp to FF", {0xC6, 0x10}, {.p = 0x22}, 0x00, {.p = 0xA0}, 0xFF},
    // Transfers and register arithmetic.
    {"TSX S=00 sets Z", {0xBA}, {.x = 0x55, .s = 0x00, .p = 0xA0}, 0, {.x = 0x00, .s = 0x00, .p = 0x22}, {}},
    {"TSX S=80 sets N", {0xBA}, {.s = 0x80, .p = 0x22}, 0, {.x = 0x80, .s = 0x80, .p = 0xA0}, {}},
    {"TXS changes no flag", {0x9A}, {.x = 0x00, .p = 0xA0}, 0, {.x = 0x00, .s = 0x00, .p = 0xA0}, {}},
    {"DEX wraps to FF", {0xCA}, {.x = 0x00, .p = 0x22}, 0, {.x = 0xFF, .p = 0xA0}, {}},
    {"LDA zero", {0xA9, 0x00}, {.a = 0x80, .p = 0xA0}, 0, {.a = 0x00, .p = 0x22}, {}},
    {"EOR to negative", {0x49, 0xFF}, {.a = 0x0F, .p = 0x22}, 0, {.a = 0xF0, .p = 0xA0}, {}},
    {"CLV", {0xB8}, {.p = 0x61}, 0, {.p = 0x21}, {}},
    {"SED", {0xF8}, {.p = 0x20}, 0, {.p = 0x28}, {}},
};

class FlagTest : public CpuTest, public testing::WithParamInterface<FlagCase> {};

TEST_P(FlagTest, ResultAndFlags) {
  const FlagCase& c = GetParam();
  SetRegs(cpu, c.in);
  bus.mem[0x0010] = c.m;
  for (size_t i = 0; i < c.code.size(); ++i) bus.mem[0x0200 + i] = c.code[i];
  cpu.pc = 0x0200;
  Exec6502(&cpu);
  EXPECT_EQ(Hex(cpu.acc), Hex(c.out.a));
  EXPECT_EQ(Hex(cpu.x), Hex(c.out.x));
  EXPECT_EQ(Hex(cpu.y), Hex(c.out.y));
  EXPECT_EQ(Hex(cpu.sp), Hex(c.out.s));
  EXPECT_EQ(Hex(cpu.status), Hex(c.out.p));
  EXPECT_EQ(cpu.pc, 0x0200 + c.code.size());
  if (c.out_m) {
    EXPECT_EQ(Hex(bus.mem[0x0010]), Hex(*c.out_m));
  }
}

INSTANTIATE_TEST_SUITE_P(Cpu, FlagTest, testing::ValuesIn(kFlagCases),
                         [](const auto& info) {
                           std::string n = info.param.name;
                           for (char& ch : n)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

// ---------------------------------------------------------------------------
// Decimal mode. N Z C from the digit-wise result; V is never touched.

struct DecimalCase {
  uint8_t op;  // $69 ADC #, $E9 SBC #
  uint8_t a, m;
  bool c_in;
  uint8_t want_a;
  bool want_c;
};

TEST_F(CpuTest, DecimalAddAndSubtract) {
  const DecimalCase cases[] = {
      {0x69, 0x09, 0x01, false, 0x10, false},
      {0x69, 0x99, 0x01, false, 0x00, true},
      {0x69, 0x50, 0x50, false, 0x00, true},
      {0x69, 0x79, 0x00, true, 0x80, false},
      {0x69, 0x0F, 0x0F, false, 0x14, false},  // invalid digits are not refused
      {0xE9, 0x10, 0x01, true, 0x09, true},
      {0xE9, 0x00, 0x01, true, 0x99, false},
      {0xE9, 0x46, 0x12, true, 0x34, true},
      {0xE9, 0x40, 0x13, false, 0x26, true},
      {0xE9, 0x20, 0x0F, true, 0x2B, true},  // invalid digits
      {0xE9, 0x2F, 0x01, true, 0x2E, true},
  };
  for (const DecimalCase& c : cases) {
    for (uint8_t v : {uint8_t(0), V_FLAG}) {
      SCOPED_TRACE(Hex(c.op) + " A=" + Hex(c.a) + " M=" + Hex(c.m) + " C=" +
                   std::to_string(c.c_in) + " V=" + std::to_string(v != 0));
      cpu.acc = c.a;
      cpu.status = uint8_t(R_FLAG | D_FLAG | v | (c.c_in ? C_FLAG : 0));
      Step(0x0200, {c.op, c.m});
      uint8_t want_p = uint8_t(R_FLAG | D_FLAG | v | (c.want_c ? C_FLAG : 0) |
                               ZNTable[c.want_a]);
      EXPECT_EQ(Hex(cpu.acc), Hex(c.want_a));
      EXPECT_EQ(Hex(cpu.status), Hex(want_p));
    }
  }
}

// ---------------------------------------------------------------------------
// Exact bus traffic, including every pointer and index wrap.

constexpr Bus OP = Bus::Op, RD = Bus::Rd, WR = Bus::Wr;

struct SeqCase {
  const char* name;
  uint16_t at;
  std::vector<uint8_t> code;
  Regs in;
  std::vector<std::pair<uint16_t, uint8_t>> mem;
  std::vector<Access> want;
  int cycles;
  uint16_t want_pc;
  int want_s = -1;
};

const SeqCase kSeqCases[] = {
    {"zp_X wraps in page zero", 0x0200, {0xB5, 0xF0}, {.x = 0x20}, {{0x0010, 0x11}},
     {{OP, 0x0200, 0xB5}, {OP, 0x0201, 0xF0}, {RD, 0x0010, 0x11}}, 4, 0x0202},
    {"zp_Y wraps in page zero", 0x0200, {0xB6, 0xF0}, {.y = 0x20}, {{0x0010, 0x12}},
     {{OP, 0x0200, 0xB6}, {OP, 0x0201, 0xF0}, {RD, 0x0010, 0x12}}, 4, 0x0202},
    {"abs_X wraps past FFFF", 0x0200, {0xBD, 0xF0, 0xFF}, {.x = 0x20}, {{0x0010, 0x11}},
     {{OP, 0x0200, 0xBD}, {OP, 0x0201, 0xF0}, {OP, 0x0202, 0xFF}, {RD, 0x0010, 0x11}}, 4, 0x0203},
    {"abs_X page cross costs nothing", 0x0200, {0xBD, 0xFF, 0x80}, {.x = 0x01}, {{0x8100, 0x33}},
     {{OP, 0x0200, 0xBD}, {OP, 0x0201, 0xFF}, {OP, 0x0202, 0x80}, {RD, 0x8100, 0x33}}, 4, 0x0203},
    {"abs_Y store wraps and never reads", 0x0200, {0x99, 0xF0, 0xFF}, {.a = 0x77, .y = 0x20}, {},
     {{OP, 0x0200, 0x99}, {OP, 0x0201, 0xF0}, {OP, 0x0202, 0xFF}, {WR, 0x0010, 0x77}}, 5, 0x0203},
    {"ind_X pointer from z and z+1", 0x0200, {0xA1, 0xF0}, {.x = 0x20},
     {{0x0010, 0x34}, {0x0011, 0x12}, {0x1234, 0x56}},
     {{OP, 0x0200, 0xA1}, {OP, 0x0201, 0xF0}, {OP, 0x0010, 0x34}, {OP, 0x0011, 0x12}, {RD, 0x1234, 0x56}},
     6, 0x0202},
    {"ind_X z=FF takes high byte from 0100", 0x0200, {0xA1, 0xF0}, {.x = 0x0F},
     {{0x00FF, 0x34}, {0x0100, 0x12}, {0x0000, 0x99}, {0x1234, 0x56}},
     {{OP, 0x0200, 0xA1}, {OP, 0x0201, 0xF0}, {OP, 0x00FF, 0x34}, {OP, 0x0100, 0x12}, {RD, 0x1234, 0x56}},
     6, 0x0202},
    {"ind_Y pointer at FF takes high byte from 0100", 0x0200, {0xB1, 0xFF}, {.y = 0x01},
     {{0x00FF, 0x34}, {0x0100, 0x12}, {0x0000, 0x99}, {0x1235, 0x57}},
     {{OP, 0x0200, 0xB1}, {OP, 0x0201, 0xFF}, {OP, 0x00FF, 0x34}, {OP, 0x0100, 0x12}, {RD, 0x1235, 0x57}},
     5, 0x0202},
    {"ind_Y wraps past FFFF", 0x0200, {0xB1, 0x10}, {.y = 0x20}, {{0x0010, 0xF0}, {0x0011, 0xFF}},
     {{OP, 0x0200, 0xB1}, {OP, 0x0201, 0x10}, {OP, 0x0010, 0xF0}, {OP, 0x0011, 0xFF}, {RD, 0x0010, 0xF0}},
     5, 0x0202},
    {"ind_Y store never reads", 0x0200, {0x91, 0x10}, {.a = 0x99, .y = 0x02}, {{0x0010, 0x00}, {0x0011, 0x30}},
     {{OP, 0x0200, 0x91}, {OP, 0x0201, 0x10}, {OP, 0x0010, 0x00}, {OP, 0x0011, 0x30}, {WR, 0x3002, 0x99}},
     6, 0x0202},
    {"JMP ind 10FF takes high byte from 1100", 0x0200, {0x6C, 0xFF, 0x10}, {},
     {{0x10FF, 0x34}, {0x1100, 0x12}, {0x1000, 0x99}},
     {{OP, 0x0200, 0x6C}, {OP, 0x0201, 0xFF}, {OP, 0x0202, 0x10}, {RD, 0x10FF, 0x34}, {RD, 0x1100, 0x12}},
     5, 0x1234},
    {"JMP ind FFFF takes high byte from 0000", 0x0200, {0x6C, 0xFF, 0xFF}, {},
     {{0xFFFF, 0x34}, {0x0000, 0x12}},
     {{OP, 0x0200, 0x6C}, {OP, 0x0201, 0xFF}, {OP, 0x0202, 0xFF}, {RD, 0xFFFF, 0x34}, {RD, 0x0000, 0x12}},
     5, 0x1234},
    {"INC reads once and writes once", 0x0200, {0xE6, 0x10}, {}, {{0x0010, 0xFF}},
     {{OP, 0x0200, 0xE6}, {OP, 0x0201, 0x10}, {RD, 0x0010, 0xFF}, {WR, 0x0010, 0x00}}, 5, 0x0202},
    {"ROL abs_X reads once and writes once", 0x0200, {0x3E, 0x00, 0x30}, {.x = 0x05}, {{0x3005, 0x81}},
     {{OP, 0x0200, 0x3E}, {OP, 0x0201, 0x00}, {OP, 0x0202, 0x30}, {RD, 0x3005, 0x81}, {WR, 0x3005, 0x02}},
     7, 0x0203},
    {"STA abs never reads", 0x0200, {0x8D, 0x34, 0x12}, {.a = 0x42}, {},
     {{OP, 0x0200, 0x8D}, {OP, 0x0201, 0x34}, {OP, 0x0202, 0x12}, {WR, 0x1234, 0x42}}, 4, 0x0203},
    {"BNE not taken leaves the offset unread", 0x0200, {0xD0, 0x05}, {.p = 0x22}, {},
     {{OP, 0x0200, 0xD0}}, 2, 0x0202},
    {"BNE taken back across a page", 0x8000, {0xD0, 0x80}, {.p = 0x20}, {},
     {{OP, 0x8000, 0xD0}, {OP, 0x8001, 0x80}}, 3, 0x7F82},
    {"BEQ taken forward", 0x0200, {0xF0, 0x05}, {.p = 0x22}, {},
     {{OP, 0x0200, 0xF0}, {OP, 0x0201, 0x05}}, 3, 0x0207},
    {"JSR reads both bytes before pushing", 0x8000, {0x20, 0x34, 0x12}, {.s = 0xFD}, {},
     {{OP, 0x8000, 0x20}, {OP, 0x8001, 0x34}, {OP, 0x8002, 0x12}, {WR, 0x01FD, 0x80}, {WR, 0x01FC, 0x02}},
     6, 0x1234, 0xFB},
    {"RTS pulls and adds one", 0x1234, {0x60}, {.s = 0xFB}, {{0x01FC, 0x02}, {0x01FD, 0x80}},
     {{OP, 0x1234, 0x60}, {OP, 0x01FC, 0x02}, {OP, 0x01FD, 0x80}}, 6, 0x8003, 0xFD},
    {"BRK pushes PC+2 and P with B", 0x8000, {0x00}, {.s = 0xFD, .p = 0x29},
     {{0xFFFE, 0x00}, {0xFFFF, 0x90}},
     {{OP, 0x8000, 0x00}, {WR, 0x01FD, 0x80}, {WR, 0x01FC, 0x02}, {WR, 0x01FB, 0x39},
      {RD, 0xFFFE, 0x00}, {RD, 0xFFFF, 0x90}},
     7, 0x9000, 0xFA},
    {"RTI pulls P then PC", 0x9000, {0x40}, {.s = 0xFA},
     {{0x01FB, 0x39}, {0x01FC, 0x02}, {0x01FD, 0x80}},
     {{OP, 0x9000, 0x40}, {OP, 0x01FB, 0x39}, {OP, 0x01FC, 0x02}, {OP, 0x01FD, 0x80}}, 6, 0x8002, 0xFD},
    {"PHA at S=00 writes 0100", 0x0200, {0x48}, {.a = 0x42, .s = 0x00}, {},
     {{OP, 0x0200, 0x48}, {WR, 0x0100, 0x42}}, 3, 0x0201, 0xFF},
    {"PLA at S=FF reads 0100", 0x0200, {0x68}, {.s = 0xFF}, {{0x0100, 0x80}},
     {{OP, 0x0200, 0x68}, {OP, 0x0100, 0x80}}, 4, 0x0201, 0x00},
    {"PHP pushes P as held", 0x0200, {0x08}, {.p = 0x22}, {},
     {{OP, 0x0200, 0x08}, {WR, 0x01FD, 0x22}}, 3, 0x0201, 0xFC},
    {"PHP keeps B and bit 5 as held", 0x0200, {0x08}, {.p = 0x10}, {},
     {{OP, 0x0200, 0x08}, {WR, 0x01FD, 0x10}}, 3, 0x0201, 0xFC},
};

class SeqTest : public CpuTest, public testing::WithParamInterface<SeqCase> {};

TEST_P(SeqTest, ExactAccesses) {
  const SeqCase& c = GetParam();
  SetRegs(cpu, c.in);
  for (auto [addr, v] : c.mem) bus.mem[addr] = v;
  for (size_t i = 0; i < c.code.size(); ++i) bus.mem[uint16_t(c.at + i)] = c.code[i];
  cpu.pc = c.at;
  Exec6502(&cpu);
  EXPECT_EQ(bus.log, c.want);
  EXPECT_EQ(113 - cpu.cycles_left, c.cycles);
  EXPECT_EQ(Hex(cpu.pc), Hex(c.want_pc));
  if (c.want_s >= 0) {
    EXPECT_EQ(Hex(cpu.sp), Hex(c.want_s));
  }
}

INSTANTIATE_TEST_SUITE_P(Cpu, SeqTest, testing::ValuesIn(kSeqCases),
                         [](const auto& info) {
                           std::string n = info.param.name;
                           for (char& ch : n)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

// ---------------------------------------------------------------------------
// Status bits through the stack.

TEST_F(CpuTest, PlpForcesBit5AndTakesB) {
  for (auto [pulled, want] : {std::pair<uint8_t, uint8_t>{0x00, 0x20}, {0xFF, 0xFF}, {0x10, 0x30}}) {
    cpu.sp = 0xFC;
    cpu.status = 0x24;
    bus.mem[0x01FD] = pulled;
    Step(0x0200, {0x28});
    EXPECT_EQ(Hex(cpu.status), Hex(want)) << "pulled " << Hex(pulled);
    EXPECT_EQ(cpu.sp, 0xFD);
  }
}

TEST_F(CpuTest, BrkSetsIClearsDAndRtiBringsBackB) {
  bus.Put(0xFFFE, {0x00, 0x90});
  cpu.status = 0x29;  // D and C set, I and B clear
  cpu.sp = 0xFD;
  EXPECT_EQ(Step(0x8000, {0x00}), 7);
  EXPECT_EQ(Hex(cpu.status), Hex(0x25));  // B only in the pushed copy
  EXPECT_EQ(Step(0x9000, {0x40}), 6);
  EXPECT_EQ(cpu.pc, 0x8002);
  EXPECT_EQ(cpu.sp, 0xFD);
  EXPECT_EQ(Hex(cpu.status), Hex(0x39));  // as pushed by BRK: B now set in P
}

}  // namespace
