// The 2A03's 6502 core, one bus access per cycle. Every instruction's
// cycles are spelled out by its addressing mode's helper (dummy reads,
// page-cross reads at the unfixed address, read-modify-write's double
// write); the operation itself sees only registers and the operand.
//
// Interrupts: the core polls before the last cycle of each instruction
// (Poll), so a change of I by CLI/SEI/PLP counts from the poll after the
// next instruction, while RTI's (pulled before its last cycle) counts at
// once. A taken branch that stays in its page does not poll again on its
// last cycle. NMI is an edge latched by the console (SampleNmi); IRQ is the
// level IrqLine(c) masked by I.
#include "accurate/cpu.h"

#include <cstdio>

#include "accurate/console.h"

namespace acc {

namespace {

// P flags. Bits 4 and 5 do not exist in the register: B is set only in the
// copy pushed by PHP/BRK, and bit 5 always reads 1.
constexpr uint8_t FLAG_C = 0x01;
constexpr uint8_t FLAG_Z = 0x02;
constexpr uint8_t FLAG_I = 0x04;
constexpr uint8_t FLAG_D = 0x08;  // kept, but the 2A03 has no decimal mode
constexpr uint8_t FLAG_B = 0x10;
constexpr uint8_t FLAG_U = 0x20;
constexpr uint8_t FLAG_V = 0x40;
constexpr uint8_t FLAG_N = 0x80;

constexpr uint16_t STACK = 0x0100;
constexpr uint16_t VEC_NMI = 0xFFFA;
constexpr uint16_t VEC_RESET = 0xFFFC;
constexpr uint16_t VEC_IRQ = 0xFFFE;

// The unstable immediates LXA ($AB) and XAA ($8B) OR A with a chip-dependent
// constant before the AND: $FF for LXA (what instr_test-v5 checks), the
// common $EE for XAA (which it leaves alone).
constexpr uint8_t LXA_MAGIC = 0xFF;
constexpr uint8_t XAA_MAGIC = 0xEE;

enum Mode : uint8_t {
  IMP,  // implied: a dummy read of the next byte
  ACC,  // accumulator (like implied)
  IMM,  // #$nn
  ZP,   // $nn
  ZPX,  // $nn,X (wraps in page 0)
  ZPY,  // $nn,Y
  ABS,  // $nnnn
  ABX,  // $nnnn,X
  ABY,  // $nnnn,Y
  IZX,  // ($nn,X)
  IZY,  // ($nn),Y
  IND,  // ($nnnn), JMP only, wraps within the page
  REL,  // branch offset
};

enum Kind : uint8_t {
  K_R,    // reads the operand
  K_W,    // writes a register
  K_M,    // read-modify-write (or A for ACC)
  K_H,    // unstable store: register & (high byte + 1)
  K_I,    // implied (registers only)
  K_B,    // branch
  K_X,    // special sequence (stack, jumps, BRK, KIL)
};

constexpr int ModeBytes(Mode m) {
  switch (m) {
    case IMP: case ACC: return 1;
    case ABS: case ABX: case ABY: case IND: return 3;
    default: return 2;
  }
}

// Cycles before any page-cross or branch extra, from the mode and kind.
constexpr int BaseCycles(Mode m, Kind k) {
  switch (m) {
    case IMP: case ACC: case IMM: return 2;
    case ZP: return k == K_M ? 5 : 3;
    case ZPX: case ZPY: return k == K_M ? 6 : 4;
    case ABS: return k == K_M ? 6 : 4;
    case ABX: case ABY: return k == K_M ? 7 : k == K_R ? 4 : 5;
    case IZX: return k == K_M ? 8 : 6;
    case IZY: return k == K_M ? 8 : k == K_R ? 5 : 6;
    case REL: return 2;
    case IND: return 5;
  }
  return 0;
}

// clang-format off
// The opcode chart: code, mnemonic, mode, kind, cycles (without page-cross
// and branch extras; special sequences give their own). '*' marks the
// unofficial ones in the trace. The unofficial names are the CPU logs'
// (ISB, also known as ISC, for INC then SBC).
#define KORVANE_OPCODES(X) \
  X(0x00, BRK, IMP, K_X, 7, 0) X(0x01, ORA, IZX, K_R, 6, 0) X(0x02, KIL, IMP, K_X, 2, 1) X(0x03, SLO, IZX, K_M, 8, 1) \
  X(0x04, NOP, ZP,  K_R, 3, 1) X(0x05, ORA, ZP,  K_R, 3, 0) X(0x06, ASL, ZP,  K_M, 5, 0) X(0x07, SLO, ZP,  K_M, 5, 1) \
  X(0x08, PHP, IMP, K_X, 3, 0) X(0x09, ORA, IMM, K_R, 2, 0) X(0x0A, ASL, ACC, K_M, 2, 0) X(0x0B, ANC, IMM, K_R, 2, 1) \
  X(0x0C, NOP, ABS, K_R, 4, 1) X(0x0D, ORA, ABS, K_R, 4, 0) X(0x0E, ASL, ABS, K_M, 6, 0) X(0x0F, SLO, ABS, K_M, 6, 1) \
  X(0x10, BPL, REL, K_B, 2, 0) X(0x11, ORA, IZY, K_R, 5, 0) X(0x12, KIL, IMP, K_X, 2, 1) X(0x13, SLO, IZY, K_M, 8, 1) \
  X(0x14, NOP, ZPX, K_R, 4, 1) X(0x15, ORA, ZPX, K_R, 4, 0) X(0x16, ASL, ZPX, K_M, 6, 0) X(0x17, SLO, ZPX, K_M, 6, 1) \
  X(0x18, CLC, IMP, K_I, 2, 0) X(0x19, ORA, ABY, K_R, 4, 0) X(0x1A, NOP, IMP, K_I, 2, 1) X(0x1B, SLO, ABY, K_M, 7, 1) \
  X(0x1C, NOP, ABX, K_R, 4, 1) X(0x1D, ORA, ABX, K_R, 4, 0) X(0x1E, ASL, ABX, K_M, 7, 0) X(0x1F, SLO, ABX, K_M, 7, 1) \
  X(0x20, JSR, ABS, K_X, 6, 0) X(0x21, AND, IZX, K_R, 6, 0) X(0x22, KIL, IMP, K_X, 2, 1) X(0x23, RLA, IZX, K_M, 8, 1) \
  X(0x24, BIT, ZP,  K_R, 3, 0) X(0x25, AND, ZP,  K_R, 3, 0) X(0x26, ROL, ZP,  K_M, 5, 0) X(0x27, RLA, ZP,  K_M, 5, 1) \
  X(0x28, PLP, IMP, K_X, 4, 0) X(0x29, AND, IMM, K_R, 2, 0) X(0x2A, ROL, ACC, K_M, 2, 0) X(0x2B, ANC, IMM, K_R, 2, 1) \
  X(0x2C, BIT, ABS, K_R, 4, 0) X(0x2D, AND, ABS, K_R, 4, 0) X(0x2E, ROL, ABS, K_M, 6, 0) X(0x2F, RLA, ABS, K_M, 6, 1) \
  X(0x30, BMI, REL, K_B, 2, 0) X(0x31, AND, IZY, K_R, 5, 0) X(0x32, KIL, IMP, K_X, 2, 1) X(0x33, RLA, IZY, K_M, 8, 1) \
  X(0x34, NOP, ZPX, K_R, 4, 1) X(0x35, AND, ZPX, K_R, 4, 0) X(0x36, ROL, ZPX, K_M, 6, 0) X(0x37, RLA, ZPX, K_M, 6, 1) \
  X(0x38, SEC, IMP, K_I, 2, 0) X(0x39, AND, ABY, K_R, 4, 0) X(0x3A, NOP, IMP, K_I, 2, 1) X(0x3B, RLA, ABY, K_M, 7, 1) \
  X(0x3C, NOP, ABX, K_R, 4, 1) X(0x3D, AND, ABX, K_R, 4, 0) X(0x3E, ROL, ABX, K_M, 7, 0) X(0x3F, RLA, ABX, K_M, 7, 1) \
  X(0x40, RTI, IMP, K_X, 6, 0) X(0x41, EOR, IZX, K_R, 6, 0) X(0x42, KIL, IMP, K_X, 2, 1) X(0x43, SRE, IZX, K_M, 8, 1) \
  X(0x44, NOP, ZP,  K_R, 3, 1) X(0x45, EOR, ZP,  K_R, 3, 0) X(0x46, LSR, ZP,  K_M, 5, 0) X(0x47, SRE, ZP,  K_M, 5, 1) \
  X(0x48, PHA, IMP, K_X, 3, 0) X(0x49, EOR, IMM, K_R, 2, 0) X(0x4A, LSR, ACC, K_M, 2, 0) X(0x4B, ALR, IMM, K_R, 2, 1) \
  X(0x4C, JMP, ABS, K_X, 3, 0) X(0x4D, EOR, ABS, K_R, 4, 0) X(0x4E, LSR, ABS, K_M, 6, 0) X(0x4F, SRE, ABS, K_M, 6, 1) \
  X(0x50, BVC, REL, K_B, 2, 0) X(0x51, EOR, IZY, K_R, 5, 0) X(0x52, KIL, IMP, K_X, 2, 1) X(0x53, SRE, IZY, K_M, 8, 1) \
  X(0x54, NOP, ZPX, K_R, 4, 1) X(0x55, EOR, ZPX, K_R, 4, 0) X(0x56, LSR, ZPX, K_M, 6, 0) X(0x57, SRE, ZPX, K_M, 6, 1) \
  X(0x58, CLI, IMP, K_I, 2, 0) X(0x59, EOR, ABY, K_R, 4, 0) X(0x5A, NOP, IMP, K_I, 2, 1) X(0x5B, SRE, ABY, K_M, 7, 1) \
  X(0x5C, NOP, ABX, K_R, 4, 1) X(0x5D, EOR, ABX, K_R, 4, 0) X(0x5E, LSR, ABX, K_M, 7, 0) X(0x5F, SRE, ABX, K_M, 7, 1) \
  X(0x60, RTS, IMP, K_X, 6, 0) X(0x61, ADC, IZX, K_R, 6, 0) X(0x62, KIL, IMP, K_X, 2, 1) X(0x63, RRA, IZX, K_M, 8, 1) \
  X(0x64, NOP, ZP,  K_R, 3, 1) X(0x65, ADC, ZP,  K_R, 3, 0) X(0x66, ROR, ZP,  K_M, 5, 0) X(0x67, RRA, ZP,  K_M, 5, 1) \
  X(0x68, PLA, IMP, K_X, 4, 0) X(0x69, ADC, IMM, K_R, 2, 0) X(0x6A, ROR, ACC, K_M, 2, 0) X(0x6B, ARR, IMM, K_R, 2, 1) \
  X(0x6C, JMP, IND, K_X, 5, 0) X(0x6D, ADC, ABS, K_R, 4, 0) X(0x6E, ROR, ABS, K_M, 6, 0) X(0x6F, RRA, ABS, K_M, 6, 1) \
  X(0x70, BVS, REL, K_B, 2, 0) X(0x71, ADC, IZY, K_R, 5, 0) X(0x72, KIL, IMP, K_X, 2, 1) X(0x73, RRA, IZY, K_M, 8, 1) \
  X(0x74, NOP, ZPX, K_R, 4, 1) X(0x75, ADC, ZPX, K_R, 4, 0) X(0x76, ROR, ZPX, K_M, 6, 0) X(0x77, RRA, ZPX, K_M, 6, 1) \
  X(0x78, SEI, IMP, K_I, 2, 0) X(0x79, ADC, ABY, K_R, 4, 0) X(0x7A, NOP, IMP, K_I, 2, 1) X(0x7B, RRA, ABY, K_M, 7, 1) \
  X(0x7C, NOP, ABX, K_R, 4, 1) X(0x7D, ADC, ABX, K_R, 4, 0) X(0x7E, ROR, ABX, K_M, 7, 0) X(0x7F, RRA, ABX, K_M, 7, 1) \
  X(0x80, NOP, IMM, K_R, 2, 1) X(0x81, STA, IZX, K_W, 6, 0) X(0x82, NOP, IMM, K_R, 2, 1) X(0x83, SAX, IZX, K_W, 6, 1) \
  X(0x84, STY, ZP,  K_W, 3, 0) X(0x85, STA, ZP,  K_W, 3, 0) X(0x86, STX, ZP,  K_W, 3, 0) X(0x87, SAX, ZP,  K_W, 3, 1) \
  X(0x88, DEY, IMP, K_I, 2, 0) X(0x89, NOP, IMM, K_R, 2, 1) X(0x8A, TXA, IMP, K_I, 2, 0) X(0x8B, XAA, IMM, K_R, 2, 1) \
  X(0x8C, STY, ABS, K_W, 4, 0) X(0x8D, STA, ABS, K_W, 4, 0) X(0x8E, STX, ABS, K_W, 4, 0) X(0x8F, SAX, ABS, K_W, 4, 1) \
  X(0x90, BCC, REL, K_B, 2, 0) X(0x91, STA, IZY, K_W, 6, 0) X(0x92, KIL, IMP, K_X, 2, 1) X(0x93, SHA, IZY, K_H, 6, 1) \
  X(0x94, STY, ZPX, K_W, 4, 0) X(0x95, STA, ZPX, K_W, 4, 0) X(0x96, STX, ZPY, K_W, 4, 0) X(0x97, SAX, ZPY, K_W, 4, 1) \
  X(0x98, TYA, IMP, K_I, 2, 0) X(0x99, STA, ABY, K_W, 5, 0) X(0x9A, TXS, IMP, K_I, 2, 0) X(0x9B, TAS, ABY, K_H, 5, 1) \
  X(0x9C, SHY, ABX, K_H, 5, 1) X(0x9D, STA, ABX, K_W, 5, 0) X(0x9E, SHX, ABY, K_H, 5, 1) X(0x9F, SHA, ABY, K_H, 5, 1) \
  X(0xA0, LDY, IMM, K_R, 2, 0) X(0xA1, LDA, IZX, K_R, 6, 0) X(0xA2, LDX, IMM, K_R, 2, 0) X(0xA3, LAX, IZX, K_R, 6, 1) \
  X(0xA4, LDY, ZP,  K_R, 3, 0) X(0xA5, LDA, ZP,  K_R, 3, 0) X(0xA6, LDX, ZP,  K_R, 3, 0) X(0xA7, LAX, ZP,  K_R, 3, 1) \
  X(0xA8, TAY, IMP, K_I, 2, 0) X(0xA9, LDA, IMM, K_R, 2, 0) X(0xAA, TAX, IMP, K_I, 2, 0) X(0xAB, LXA, IMM, K_R, 2, 1) \
  X(0xAC, LDY, ABS, K_R, 4, 0) X(0xAD, LDA, ABS, K_R, 4, 0) X(0xAE, LDX, ABS, K_R, 4, 0) X(0xAF, LAX, ABS, K_R, 4, 1) \
  X(0xB0, BCS, REL, K_B, 2, 0) X(0xB1, LDA, IZY, K_R, 5, 0) X(0xB2, KIL, IMP, K_X, 2, 1) X(0xB3, LAX, IZY, K_R, 5, 1) \
  X(0xB4, LDY, ZPX, K_R, 4, 0) X(0xB5, LDA, ZPX, K_R, 4, 0) X(0xB6, LDX, ZPY, K_R, 4, 0) X(0xB7, LAX, ZPY, K_R, 4, 1) \
  X(0xB8, CLV, IMP, K_I, 2, 0) X(0xB9, LDA, ABY, K_R, 4, 0) X(0xBA, TSX, IMP, K_I, 2, 0) X(0xBB, LAS, ABY, K_R, 4, 1) \
  X(0xBC, LDY, ABX, K_R, 4, 0) X(0xBD, LDA, ABX, K_R, 4, 0) X(0xBE, LDX, ABY, K_R, 4, 0) X(0xBF, LAX, ABY, K_R, 4, 1) \
  X(0xC0, CPY, IMM, K_R, 2, 0) X(0xC1, CMP, IZX, K_R, 6, 0) X(0xC2, NOP, IMM, K_R, 2, 1) X(0xC3, DCP, IZX, K_M, 8, 1) \
  X(0xC4, CPY, ZP,  K_R, 3, 0) X(0xC5, CMP, ZP,  K_R, 3, 0) X(0xC6, DEC, ZP,  K_M, 5, 0) X(0xC7, DCP, ZP,  K_M, 5, 1) \
  X(0xC8, INY, IMP, K_I, 2, 0) X(0xC9, CMP, IMM, K_R, 2, 0) X(0xCA, DEX, IMP, K_I, 2, 0) X(0xCB, AXS, IMM, K_R, 2, 1) \
  X(0xCC, CPY, ABS, K_R, 4, 0) X(0xCD, CMP, ABS, K_R, 4, 0) X(0xCE, DEC, ABS, K_M, 6, 0) X(0xCF, DCP, ABS, K_M, 6, 1) \
  X(0xD0, BNE, REL, K_B, 2, 0) X(0xD1, CMP, IZY, K_R, 5, 0) X(0xD2, KIL, IMP, K_X, 2, 1) X(0xD3, DCP, IZY, K_M, 8, 1) \
  X(0xD4, NOP, ZPX, K_R, 4, 1) X(0xD5, CMP, ZPX, K_R, 4, 0) X(0xD6, DEC, ZPX, K_M, 6, 0) X(0xD7, DCP, ZPX, K_M, 6, 1) \
  X(0xD8, CLD, IMP, K_I, 2, 0) X(0xD9, CMP, ABY, K_R, 4, 0) X(0xDA, NOP, IMP, K_I, 2, 1) X(0xDB, DCP, ABY, K_M, 7, 1) \
  X(0xDC, NOP, ABX, K_R, 4, 1) X(0xDD, CMP, ABX, K_R, 4, 0) X(0xDE, DEC, ABX, K_M, 7, 0) X(0xDF, DCP, ABX, K_M, 7, 1) \
  X(0xE0, CPX, IMM, K_R, 2, 0) X(0xE1, SBC, IZX, K_R, 6, 0) X(0xE2, NOP, IMM, K_R, 2, 1) X(0xE3, ISB, IZX, K_M, 8, 1) \
  X(0xE4, CPX, ZP,  K_R, 3, 0) X(0xE5, SBC, ZP,  K_R, 3, 0) X(0xE6, INC, ZP,  K_M, 5, 0) X(0xE7, ISB, ZP,  K_M, 5, 1) \
  X(0xE8, INX, IMP, K_I, 2, 0) X(0xE9, SBC, IMM, K_R, 2, 0) X(0xEA, NOP, IMP, K_I, 2, 0) X(0xEB, SBC, IMM, K_R, 2, 1) \
  X(0xEC, CPX, ABS, K_R, 4, 0) X(0xED, SBC, ABS, K_R, 4, 0) X(0xEE, INC, ABS, K_M, 6, 0) X(0xEF, ISB, ABS, K_M, 6, 1) \
  X(0xF0, BEQ, REL, K_B, 2, 0) X(0xF1, SBC, IZY, K_R, 5, 0) X(0xF2, KIL, IMP, K_X, 2, 1) X(0xF3, ISB, IZY, K_M, 8, 1) \
  X(0xF4, NOP, ZPX, K_R, 4, 1) X(0xF5, SBC, ZPX, K_R, 4, 0) X(0xF6, INC, ZPX, K_M, 6, 0) X(0xF7, ISB, ZPX, K_M, 6, 1) \
  X(0xF8, SED, IMP, K_I, 2, 0) X(0xF9, SBC, ABY, K_R, 4, 0) X(0xFA, NOP, IMP, K_I, 2, 1) X(0xFB, ISB, ABY, K_M, 7, 1) \
  X(0xFC, NOP, ABX, K_R, 4, 1) X(0xFD, SBC, ABX, K_R, 4, 0) X(0xFE, INC, ABX, K_M, 7, 0) X(0xFF, ISB, ABX, K_M, 7, 1)
// clang-format on

struct OpInfo {
  const char* name;
  Mode mode;
  Kind kind;
  uint8_t cycles;
  bool unofficial;
};

constexpr OpInfo OPS[256] = {
#define KORVANE_INFO(code, name, mode, kind, cyc, unoff) {#name, mode, kind, cyc, unoff != 0},
    KORVANE_OPCODES(KORVANE_INFO)
#undef KORVANE_INFO
};

// The chart in hex order, and every cycle count as its mode and kind give it
// (the special sequences' counts are their own: BRK 7, JSR 6, RTI 6, RTS 6,
// JMP 3/5, pushes 3, pulls 4).
constexpr bool ChartConsistent() {
  int code = 0;
#define KORVANE_CHECK(c, name, mode, kind, cyc, unoff) \
  if ((c) != code++) return false;                     \
  if ((kind) != K_X && BaseCycles(mode, kind) != (cyc)) return false;
  KORVANE_OPCODES(KORVANE_CHECK)
#undef KORVANE_CHECK
  return code == 256;
}
static_assert(ChartConsistent(), "opcode chart out of order or a cycle count off");

// --- Operations ---

inline void SetNZ(Cpu& r, uint8_t v) {
  r.p = uint8_t((r.p & ~(FLAG_N | FLAG_Z)) | (v & FLAG_N) | (v == 0 ? FLAG_Z : 0));
}
inline void SetC(Cpu& r, bool c) { r.p = uint8_t(c ? r.p | FLAG_C : r.p & ~FLAG_C); }
inline void SetV(Cpu& r, bool v) { r.p = uint8_t(v ? r.p | FLAG_V : r.p & ~FLAG_V); }

inline void Adc(Cpu& r, uint8_t v) {  // binary even with D set
  unsigned sum = r.a + v + (r.p & FLAG_C);
  SetV(r, (~(r.a ^ v) & (r.a ^ sum) & 0x80) != 0);
  SetC(r, sum > 0xFF);
  r.a = uint8_t(sum);
  SetNZ(r, r.a);
}
inline void Compare(Cpu& r, uint8_t reg, uint8_t v) {
  SetC(r, reg >= v);
  SetNZ(r, uint8_t(reg - v));
}

// Read kind: the operand.
inline void OpLDA(Cpu& r, uint8_t v) { r.a = v; SetNZ(r, v); }
inline void OpLDX(Cpu& r, uint8_t v) { r.x = v; SetNZ(r, v); }
inline void OpLDY(Cpu& r, uint8_t v) { r.y = v; SetNZ(r, v); }
inline void OpLAX(Cpu& r, uint8_t v) { r.a = r.x = v; SetNZ(r, v); }
inline void OpORA(Cpu& r, uint8_t v) { r.a |= v; SetNZ(r, r.a); }
inline void OpAND(Cpu& r, uint8_t v) { r.a &= v; SetNZ(r, r.a); }
inline void OpEOR(Cpu& r, uint8_t v) { r.a ^= v; SetNZ(r, r.a); }
inline void OpADC(Cpu& r, uint8_t v) { Adc(r, v); }
inline void OpSBC(Cpu& r, uint8_t v) { Adc(r, uint8_t(~v)); }
inline void OpCMP(Cpu& r, uint8_t v) { Compare(r, r.a, v); }
inline void OpCPX(Cpu& r, uint8_t v) { Compare(r, r.x, v); }
inline void OpCPY(Cpu& r, uint8_t v) { Compare(r, r.y, v); }
inline void OpBIT(Cpu& r, uint8_t v) {
  r.p = uint8_t((r.p & ~(FLAG_N | FLAG_V | FLAG_Z)) | (v & (FLAG_N | FLAG_V)) | ((r.a & v) ? 0 : FLAG_Z));
}
inline void OpNOP(Cpu&, uint8_t) {}
inline void OpANC(Cpu& r, uint8_t v) { OpAND(r, v); SetC(r, r.a & 0x80); }
inline void OpALR(Cpu& r, uint8_t v) {
  uint8_t t = r.a & v;
  SetC(r, t & 1);
  r.a = t >> 1;
  SetNZ(r, r.a);
}
inline void OpARR(Cpu& r, uint8_t v) {
  uint8_t t = r.a & v;
  r.a = uint8_t(t >> 1 | (r.p & FLAG_C) << 7);
  SetNZ(r, r.a);
  SetC(r, r.a & 0x40);
  SetV(r, ((r.a >> 6) ^ (r.a >> 5)) & 1);
}
inline void OpXAA(Cpu& r, uint8_t v) { r.a = (r.a | XAA_MAGIC) & r.x & v; SetNZ(r, r.a); }
inline void OpLXA(Cpu& r, uint8_t v) { r.a = r.x = (r.a | LXA_MAGIC) & v; SetNZ(r, r.a); }
inline void OpAXS(Cpu& r, uint8_t v) {
  uint8_t ax = r.a & r.x;
  SetC(r, ax >= v);
  r.x = uint8_t(ax - v);
  SetNZ(r, r.x);
}
inline void OpLAS(Cpu& r, uint8_t v) { r.a = r.x = r.s = v & r.s; SetNZ(r, r.a); }

// Write kind: the value stored.
inline uint8_t OpSTA(Cpu& r) { return r.a; }
inline uint8_t OpSTX(Cpu& r) { return r.x; }
inline uint8_t OpSTY(Cpu& r) { return r.y; }
inline uint8_t OpSAX(Cpu& r) { return r.a & r.x; }

// Unstable stores: the register value ANDed with the address's high byte + 1.
inline uint8_t OpSHA(Cpu& r) { return r.a & r.x; }
inline uint8_t OpSHX(Cpu& r) { return r.x; }
inline uint8_t OpSHY(Cpu& r) { return r.y; }
inline uint8_t OpTAS(Cpu& r) { r.s = r.a & r.x; return r.s; }

// Read-modify-write kind: the new value.
inline uint8_t OpASL(Cpu& r, uint8_t v) { SetC(r, v & 0x80); v = uint8_t(v << 1); SetNZ(r, v); return v; }
inline uint8_t OpLSR(Cpu& r, uint8_t v) { SetC(r, v & 1); v >>= 1; SetNZ(r, v); return v; }
inline uint8_t OpROL(Cpu& r, uint8_t v) {
  uint8_t out = uint8_t(v << 1 | (r.p & FLAG_C));
  SetC(r, v & 0x80);
  SetNZ(r, out);
  return out;
}
inline uint8_t OpROR(Cpu& r, uint8_t v) {
  uint8_t out = uint8_t(v >> 1 | (r.p & FLAG_C) << 7);
  SetC(r, v & 1);
  SetNZ(r, out);
  return out;
}
inline uint8_t OpINC(Cpu& r, uint8_t v) { SetNZ(r, ++v); return v; }
inline uint8_t OpDEC(Cpu& r, uint8_t v) { SetNZ(r, --v); return v; }
inline uint8_t OpSLO(Cpu& r, uint8_t v) { v = OpASL(r, v); OpORA(r, v); return v; }
inline uint8_t OpRLA(Cpu& r, uint8_t v) { v = OpROL(r, v); OpAND(r, v); return v; }
inline uint8_t OpSRE(Cpu& r, uint8_t v) { v = OpLSR(r, v); OpEOR(r, v); return v; }
inline uint8_t OpRRA(Cpu& r, uint8_t v) { v = OpROR(r, v); Adc(r, v); return v; }
inline uint8_t OpDCP(Cpu& r, uint8_t v) { --v; Compare(r, r.a, v); return v; }
inline uint8_t OpISB(Cpu& r, uint8_t v) { ++v; Adc(r, uint8_t(~v)); return v; }

// Implied kind.
inline void OpCLC(Cpu& r) { r.p &= ~FLAG_C; }
inline void OpSEC(Cpu& r) { r.p |= FLAG_C; }
inline void OpCLI(Cpu& r) { r.p &= ~FLAG_I; }
inline void OpSEI(Cpu& r) { r.p |= FLAG_I; }
inline void OpCLV(Cpu& r) { r.p &= ~FLAG_V; }
inline void OpCLD(Cpu& r) { r.p &= ~FLAG_D; }
inline void OpSED(Cpu& r) { r.p |= FLAG_D; }
inline void OpTAX(Cpu& r) { r.x = r.a; SetNZ(r, r.x); }
inline void OpTAY(Cpu& r) { r.y = r.a; SetNZ(r, r.y); }
inline void OpTXA(Cpu& r) { r.a = r.x; SetNZ(r, r.a); }
inline void OpTYA(Cpu& r) { r.a = r.y; SetNZ(r, r.a); }
inline void OpTSX(Cpu& r) { r.x = r.s; SetNZ(r, r.x); }
inline void OpTXS(Cpu& r) { r.s = r.x; }
inline void OpINX(Cpu& r) { SetNZ(r, ++r.x); }
inline void OpINY(Cpu& r) { SetNZ(r, ++r.y); }
inline void OpDEX(Cpu& r) { SetNZ(r, --r.x); }
inline void OpDEY(Cpu& r) { SetNZ(r, --r.y); }
inline void OpNOP(Cpu&) {}

// Branch kind: the condition.
inline bool OpBPL(const Cpu& r) { return !(r.p & FLAG_N); }
inline bool OpBMI(const Cpu& r) { return r.p & FLAG_N; }
inline bool OpBVC(const Cpu& r) { return !(r.p & FLAG_V); }
inline bool OpBVS(const Cpu& r) { return r.p & FLAG_V; }
inline bool OpBCC(const Cpu& r) { return !(r.p & FLAG_C); }
inline bool OpBCS(const Cpu& r) { return r.p & FLAG_C; }
inline bool OpBNE(const Cpu& r) { return !(r.p & FLAG_Z); }
inline bool OpBEQ(const Cpu& r) { return r.p & FLAG_Z; }

// --- Cycles ---

// The interrupt poll, before an instruction's last cycle.
KORVANE_BUS_INLINE void Poll(Console& c) {
  BeforePoll(c);
  Cpu& r = c.s.cpu;
  r.nmi_polled = r.nmi_pending;
  r.irq_pending = !(r.p & FLAG_I) && IrqLine(c);
}

KORVANE_BUS_INLINE uint8_t Fetch(Console& c) { return Read(c, c.s.cpu.pc++); }

KORVANE_BUS_INLINE uint16_t Fetch16(Console& c) {
  uint8_t lo = Fetch(c);
  return uint16_t(lo | Fetch(c) << 8);
}

KORVANE_BUS_INLINE void Push(Console& c, uint8_t v) {
  Write(c, uint16_t(STACK | c.s.cpu.s), v);
  c.s.cpu.s--;
}

KORVANE_BUS_INLINE uint8_t Pull(Console& c) {
  c.s.cpu.s++;
  return Read(c, uint16_t(STACK | c.s.cpu.s));
}

// Indexed absolute: the read at the unfixed address (the low byte added, the
// high byte not yet carried) happens on a page cross for reads, always for
// writes and read-modify-writes.
template <bool always>
inline uint16_t Indexed(Console& c, uint16_t base, uint8_t index) {
  uint16_t ea = uint16_t(base + index);
  if (always || ((ea ^ base) & 0xFF00)) Read(c, uint16_t((base & 0xFF00) | (ea & 0xFF)));
  return ea;
}

// The operand's address for modes other than IMP/ACC/IMM, after the
// address cycles. `write` forces the unfixed-address read.
template <Mode M, bool write>
KORVANE_BUS_INLINE uint16_t Address(Console& c) {
  Cpu& r = c.s.cpu;
  if constexpr (M == ZP) {
    return Fetch(c);
  } else if constexpr (M == ZPX || M == ZPY) {
    uint8_t b = Fetch(c);
    Read(c, b);  // the base address, before the index is added
    return uint8_t(b + (M == ZPX ? r.x : r.y));
  } else if constexpr (M == ABS) {
    return Fetch16(c);
  } else if constexpr (M == ABX || M == ABY) {
    uint16_t base = Fetch16(c);
    return Indexed<write>(c, base, M == ABX ? r.x : r.y);
  } else if constexpr (M == IZX) {
    uint8_t p = Fetch(c);
    Read(c, p);  // the pointer, before X is added
    p = uint8_t(p + r.x);
    uint8_t lo = Read(c, p);
    return uint16_t(lo | Read(c, uint8_t(p + 1)) << 8);
  } else {
    static_assert(M == IZY);
    uint8_t p = Fetch(c);
    uint8_t lo = Read(c, p);
    uint16_t base = uint16_t(lo | Read(c, uint8_t(p + 1)) << 8);
    return Indexed<write>(c, base, r.y);
  }
}

template <Mode M, void (*Op)(Cpu&, uint8_t)>
KORVANE_BUS_INLINE void DoRead(Console& c) {
  uint16_t addr;
  if constexpr (M == IMM) addr = c.s.cpu.pc++;
  else addr = Address<M, false>(c);
  Poll(c);
  Op(c.s.cpu, Read(c, addr));
}

template <Mode M, uint8_t (*Op)(Cpu&)>
KORVANE_BUS_INLINE void DoWrite(Console& c) {
  uint16_t addr = Address<M, true>(c);
  Poll(c);
  Write(c, addr, Op(c.s.cpu));
}

template <Mode M, uint8_t (*Op)(Cpu&, uint8_t)>
KORVANE_BUS_INLINE void DoModify(Console& c) {
  Cpu& r = c.s.cpu;
  if constexpr (M == ACC) {
    Poll(c);
    Read(c, r.pc);
    r.a = Op(r, r.a);
  } else {
    uint16_t addr = Address<M, true>(c);
    uint8_t v = Read(c, addr);
    Write(c, addr, v);  // the old value first
    v = Op(r, v);
    Poll(c);
    Write(c, addr, v);
  }
}

// SHA/SHX/SHY/TAS: the value is the register ANDed with the base address's
// high byte + 1; when the index crosses a page, that value also replaces
// the high byte of the address written. A DMA that halts the CPU on the
// read at the unfixed address (RDY low two cycles before the write) drops
// the AND: the register's value itself is written.
template <Mode M, uint8_t (*Op)(Cpu&)>
inline void DoUnstable(Console& c) {
  Cpu& r = c.s.cpu;
  uint16_t base;
  uint8_t index;
  if constexpr (M == IZY) {
    uint8_t p = Fetch(c);
    uint8_t lo = Read(c, p);
    base = uint16_t(lo | Read(c, uint8_t(p + 1)) << 8);
    index = r.y;
  } else {
    base = Fetch16(c);
    index = M == ABX ? r.x : r.y;
  }
  const uint64_t unfixed_at = c.s.cycle;
  uint16_t ea = Indexed<true>(c, base, index);
  const bool halted = c.s.cycle - unfixed_at > 1;
  uint8_t v = halted ? Op(r) : Op(r) & uint8_t((base >> 8) + 1);
  if ((ea ^ base) & 0xFF00) ea = uint16_t(v << 8 | (ea & 0xFF));
  Poll(c);
  Write(c, ea, v);
}

template <void (*Op)(Cpu&)>
KORVANE_BUS_INLINE void DoImplied(Console& c) {
  Poll(c);
  Read(c, c.s.cpu.pc);
  Op(c.s.cpu);
}

template <bool (*Cond)(const Cpu&)>
KORVANE_BUS_INLINE void DoBranch(Console& c) {
  Cpu& r = c.s.cpu;
  Poll(c);
  int8_t off = int8_t(Fetch(c));
  if (!Cond(r)) return;
  Read(c, r.pc);  // the next opcode, read while the offset is added
  uint16_t target = uint16_t(r.pc + off);
  if ((target ^ r.pc) & 0xFF00) {
    // Only a page-crossing branch polls again; what the first poll saw
    // stays seen (an IRQ line released in between still interrupts).
    const bool irq = r.irq_pending;
    Poll(c);
    r.irq_pending |= irq;
    Read(c, uint16_t((r.pc & 0xFF00) | (target & 0xFF)));
  }
  r.pc = target;
}

// BRK, IRQ and NMI share one sequence: two reads, PC and P pushed, the
// vector read. The vector is chosen after PC is pushed, so an NMI seen by
// then takes over a BRK or IRQ (BRK's pushed B stays set).
void Interrupt(Console& c, bool brk) {
  Cpu& r = c.s.cpu;
  if (brk) {
    Fetch(c);  // the padding byte
  } else {
    Read(c, r.pc);  // the opcode fetch, thrown away
    Read(c, r.pc);
  }
  Push(c, uint8_t(r.pc >> 8));
  Push(c, uint8_t(r.pc));
  BeforePoll(c);  // an edge sampled at the end of this cycle still counts
  uint16_t vec = VEC_IRQ;
  if (r.nmi_pending) {
    r.nmi_pending = false;
    vec = VEC_NMI;
  }
  Push(c, uint8_t(r.p | FLAG_U | (brk ? FLAG_B : 0)));
  r.p |= FLAG_I;
  uint8_t lo = Read(c, vec);
  r.pc = uint16_t(lo | Read(c, uint16_t(vec + 1)) << 8);
  // The sequence does not poll: the handler's first instruction runs first.
  r.nmi_polled = false;
  r.irq_pending = false;
}

void Special(Console& c, uint8_t op) {
  Cpu& r = c.s.cpu;
  switch (op) {
    case 0x00:  // BRK
      Interrupt(c, true);
      break;
    case 0x08:  // PHP: B and bit 5 set in the pushed copy
      Read(c, r.pc);
      Poll(c);
      Push(c, uint8_t(r.p | FLAG_B | FLAG_U));
      break;
    case 0x48:  // PHA
      Read(c, r.pc);
      Poll(c);
      Push(c, r.a);
      break;
    case 0x28:  // PLP
      Read(c, r.pc);
      Read(c, uint16_t(STACK | r.s));
      Poll(c);
      r.p = uint8_t((Pull(c) & ~FLAG_B) | FLAG_U);
      break;
    case 0x68:  // PLA
      Read(c, r.pc);
      Read(c, uint16_t(STACK | r.s));
      Poll(c);
      r.a = Pull(c);
      SetNZ(r, r.a);
      break;
    case 0x20: {  // JSR: pushes the address of its last byte
      uint8_t lo = Fetch(c);
      Read(c, uint16_t(STACK | r.s));
      Push(c, uint8_t(r.pc >> 8));
      Push(c, uint8_t(r.pc));
      Poll(c);
      r.pc = uint16_t(lo | Read(c, r.pc) << 8);
      break;
    }
    case 0x60: {  // RTS
      Read(c, r.pc);
      Read(c, uint16_t(STACK | r.s));
      uint8_t lo = Pull(c);
      r.pc = uint16_t(lo | Pull(c) << 8);
      Poll(c);
      Read(c, r.pc);
      r.pc++;
      break;
    }
    case 0x40: {  // RTI: P is back before the poll
      Read(c, r.pc);
      Read(c, uint16_t(STACK | r.s));
      r.p = uint8_t((Pull(c) & ~FLAG_B) | FLAG_U);
      uint8_t lo = Pull(c);
      Poll(c);
      r.pc = uint16_t(lo | Pull(c) << 8);
      break;
    }
    case 0x4C: {  // JMP abs
      uint8_t lo = Fetch(c);
      Poll(c);
      r.pc = uint16_t(lo | Read(c, r.pc) << 8);
      break;
    }
    case 0x6C: {  // JMP (ind): the high byte comes from the same page
      uint16_t ptr = Fetch16(c);
      uint8_t lo = Read(c, ptr);
      Poll(c);
      r.pc = uint16_t(lo | Read(c, uint16_t((ptr & 0xFF00) | ((ptr + 1) & 0xFF))) << 8);
      break;
    }
    default:  // KIL: the core stops; only reset brings it back
      r.jammed = true;
      break;
  }
}

// The reset sequence: the interrupt sequence with the pushes turned into
// reads, then the reset vector; S ends 3 lower, I set.
void ResetSequence(Console& c) {
  Cpu& r = c.s.cpu;
  Read(c, r.pc);
  Read(c, r.pc);
  for (int i = 0; i < 3; ++i) {
    Read(c, uint16_t(STACK | r.s));
    r.s--;
  }
  r.p |= FLAG_I;
  uint8_t lo = Read(c, VEC_RESET);
  r.pc = uint16_t(lo | Read(c, uint16_t(VEC_RESET + 1)) << 8);
  r.jammed = false;
  r.nmi_pending = r.nmi_polled = r.irq_pending = false;
}

// Time passes for a jammed core: the bus sits on $FFFF; jump to the next
// chip event instead of reading cycle by cycle.
void Jammed(Console& c) {
  State& s = c.s;
  if (s.next_event > s.cycle + 1) s.cycle = s.next_event - 1;
  Read(c, 0xFFFF);
}

}  // namespace

void CpuPowerOn(Console& c) {
  c.s.cpu = Cpu();
  c.s.cpu.s = 0;
  c.s.cpu.p = FLAG_U | FLAG_I;
  ResetSequence(c);
}

void CpuReset(Console& c) { ResetSequence(c); }

// --- The loop runner (for the loop shortcuts, idle_loop.cpp) ---
// Contract: CpuQuickRun(c, lo, hi, until) runs whole instructions from PC
// while PC stays in [lo, hi], each only when the runner knows it and all of
// its bus cycles come before cycle `until`: register and flag operations
// (not CLI/SEI), immediates, branches, JMP abs, and reads, stores and
// read-modify-writes whose every access, dummy ones included, falls in RAM
// ($0000-$1FFF) or, for reads, ROM ($8000-$FFFF). It leaves the registers,
// RAM, the open bus and the cycle count as CpuStep would, given what the
// caller guarantees: no chip is due before `until` (until <= next_event),
// no trace, and no interrupt pending or due (checked here: no NMI latched,
// the IRQ line low or masked). CpuStep's accesses then see only memory and
// its polls change nothing; none of the instructions touches I, so the
// polls stay that way. test_console's differential test holds it to that.
namespace {

// RAM or ROM: reads there have no side effects.
KORVANE_BUS_INLINE bool Quiet(uint16_t a) { return a < 0x2000 || a >= 0x8000; }

KORVANE_BUS_INLINE uint8_t QuietByte(const Console& c, uint16_t a) {
  return a < 0x2000 ? c.s.ram[a & 0x7FF] : c.prg_rom[c.s.board.banks.prg[(a >> 13) & 3] + (a & 0x1FFF)];
}

// The operand's address in the runner's modes (and the extra cycle and
// dummy read of an indexed page cross); false for the others.
template <Mode M, bool write>
inline bool QuickAddress(const Console& c, uint16_t& addr, uint16_t& dummy, int& cycles) {
  const Cpu& r = c.s.cpu;
  const uint16_t pc = r.pc;
  dummy = pc;  // quiet when the instruction is
  if constexpr (M == ZP) {
    addr = QuietByte(c, uint16_t(pc + 1));
  } else if constexpr (M == ZPX || M == ZPY) {
    uint8_t b = QuietByte(c, uint16_t(pc + 1));
    addr = uint8_t(b + (M == ZPX ? r.x : r.y));
  } else if constexpr (M == ABS || M == ABX || M == ABY) {
    uint16_t base = uint16_t(QuietByte(c, uint16_t(pc + 1)) | QuietByte(c, uint16_t(pc + 2)) << 8);
    if constexpr (M == ABS) {
      addr = base;
    } else {
      addr = uint16_t(base + (M == ABX ? r.x : r.y));
      bool cross = (addr ^ base) & 0xFF00;
      if (cross || write) dummy = uint16_t((base & 0xFF00) | (addr & 0xFF));
      if (cross && !write) ++cycles;
    }
  } else {
    return false;
  }
  return Quiet(dummy);
}

template <Mode M, void (*Op)(Cpu&, uint8_t)>
inline bool QuickRead(Console& c, uint64_t until) {
  State& s = c.s;
  Cpu& r = s.cpu;
  int cycles = BaseCycles(M, K_R);
  uint16_t addr, dummy;
  if constexpr (M == IMM) {
    addr = uint16_t(r.pc + 1);
  } else if (!QuickAddress<M, false>(c, addr, dummy, cycles)) {
    return false;
  }
  if (!Quiet(addr) || s.cycle + uint64_t(cycles) > until) return false;
  uint8_t v = QuietByte(c, addr);
  Op(r, v);
  s.open_bus = v;
  s.cycle += uint64_t(cycles);
  r.pc = uint16_t(r.pc + ModeBytes(M));
  return true;
}

template <Mode M, uint8_t (*Op)(Cpu&)>
inline bool QuickWrite(Console& c, uint64_t until) {
  State& s = c.s;
  Cpu& r = s.cpu;
  int cycles = BaseCycles(M, K_W);
  uint16_t addr, dummy;
  if (!QuickAddress<M, true>(c, addr, dummy, cycles)) return false;
  if (addr >= 0x2000 || s.cycle + uint64_t(cycles) > until) return false;
  uint8_t v = Op(r);
  s.ram[addr & 0x7FF] = v;
  s.open_bus = v;
  s.cycle += uint64_t(cycles);
  r.pc = uint16_t(r.pc + ModeBytes(M));
  return true;
}

template <Mode M, uint8_t (*Op)(Cpu&, uint8_t)>
inline bool QuickModify(Console& c, uint64_t until) {
  State& s = c.s;
  Cpu& r = s.cpu;
  int cycles = BaseCycles(M, K_M);
  if (s.cycle + uint64_t(cycles) > until) return false;  // (an indexed one has no extra cycle)
  if constexpr (M == ACC) {
    s.open_bus = QuietByte(c, uint16_t(r.pc + 1));  // the dummy read
    r.a = Op(r, r.a);
  } else {
    uint16_t addr, dummy;
    if (!QuickAddress<M, true>(c, addr, dummy, cycles) || addr >= 0x2000) return false;
    uint8_t& m = s.ram[addr & 0x7FF];
    m = Op(r, m);
    s.open_bus = m;
  }
  s.cycle += uint64_t(cycles);
  r.pc = uint16_t(r.pc + ModeBytes(M));
  return true;
}

template <void (*Op)(Cpu&)>
inline bool QuickImplied(Console& c, uint64_t until) {
  State& s = c.s;
  if (s.cycle + 2 > until) return false;
  s.open_bus = QuietByte(c, uint16_t(s.cpu.pc + 1));  // the dummy read
  Op(s.cpu);
  s.cycle += 2;
  s.cpu.pc = uint16_t(s.cpu.pc + 1);
  return true;
}

template <bool (*Cond)(const Cpu&)>
inline bool QuickBranch(Console& c, uint64_t until) {
  State& s = c.s;
  Cpu& r = s.cpu;
  const uint8_t off = QuietByte(c, uint16_t(r.pc + 1));
  const uint16_t next = uint16_t(r.pc + 2);
  if (!Cond(r)) {
    if (s.cycle + 2 > until) return false;
    s.open_bus = off;
    s.cycle += 2;
    r.pc = next;
    return true;
  }
  const uint16_t target = uint16_t(next + int8_t(off));
  const bool cross = (target ^ next) & 0xFF00;
  const uint16_t last = cross ? uint16_t((next & 0xFF00) | (target & 0xFF)) : next;
  if (!Quiet(last) || s.cycle + (cross ? 4u : 3u) > until) return false;
  s.open_bus = QuietByte(c, last);
  s.cycle += cross ? 4 : 3;
  r.pc = target;
  return true;
}

inline bool QuickJump(Console& c, uint64_t until) {
  State& s = c.s;
  Cpu& r = s.cpu;
  if (s.cycle + 3 > until) return false;
  const uint8_t hi = QuietByte(c, uint16_t(r.pc + 2));
  r.pc = uint16_t(QuietByte(c, uint16_t(r.pc + 1)) | hi << 8);
  s.open_bus = hi;
  s.cycle += 3;
  return true;
}

// The opcodes the runner takes, as its helpers run them: reads, stores and
// read-modify-writes in every mode but the indirect ones, register and flag
// operations but CLI and SEI (they move I), branches, and of the special
// sequences JMP abs alone.
constexpr bool QuickTakes(uint8_t op) {
  const OpInfo& info = OPS[op];
  switch (info.kind) {
    case K_R: case K_W: case K_M: return info.mode != IZX && info.mode != IZY;
    case K_I: return op != 0x58 && op != 0x78;
    case K_B: return true;
    case K_X: return op == 0x4C;
    default: return false;
  }
}

// One instruction, or false (nothing done) when the runner cannot take it.
bool QuickStep(Console& c, uint64_t until) {
  const uint16_t pc = c.s.cpu.pc;
  if (!Quiet(pc) || !Quiet(uint16_t(pc + 2)) || uint16_t(pc + 2) < pc) return false;  // its bytes
  const uint8_t op = QuietByte(c, pc);
  if (!QuickTakes(op)) return false;
  switch (op) {  // (only what QuickTakes let through reaches a helper)
#define KORVANE_Q_K_R(mode, name) return QuickRead<mode, Op##name>(c, until)
#define KORVANE_Q_K_W(mode, name) return QuickWrite<mode, Op##name>(c, until)
#define KORVANE_Q_K_M(mode, name) return QuickModify<mode, Op##name>(c, until)
#define KORVANE_Q_K_H(mode, name) return false
#define KORVANE_Q_K_I(mode, name) return QuickImplied<Op##name>(c, until)
#define KORVANE_Q_K_B(mode, name) return QuickBranch<Op##name>(c, until)
#define KORVANE_Q_K_X(mode, name) return QuickJump(c, until)
#define KORVANE_CASE(code, name, mode, kind, cyc, unoff) \
  case code:                                             \
    KORVANE_Q_##kind(mode, name);
    KORVANE_OPCODES(KORVANE_CASE)
#undef KORVANE_CASE
#undef KORVANE_Q_K_R
#undef KORVANE_Q_K_W
#undef KORVANE_Q_K_M
#undef KORVANE_Q_K_H
#undef KORVANE_Q_K_I
#undef KORVANE_Q_K_B
#undef KORVANE_Q_K_X
  }
  return false;
}

}  // namespace

int CpuQuickLength(const Console& c, uint16_t pc) {
  const uint8_t op = Peek(c, pc);
  return QuickTakes(op) ? ModeBytes(OPS[op].mode) : 0;
}

uint64_t CpuQuickRun(Console& c, uint16_t lo, uint16_t hi, uint64_t until) {
  Cpu& r = c.s.cpu;
  if (r.jammed || r.nmi_pending || r.nmi_polled || r.irq_pending || (IrqLine(c) && !(r.p & FLAG_I))) return 0;
  const uint64_t start = c.s.cycle;
  while (r.pc >= lo && r.pc <= hi && QuickStep(c, until)) {
  }
  return c.s.cycle - start;
}

void CpuStep(Console& c) {
  Cpu& r = c.s.cpu;
  if (r.jammed) {
    Jammed(c);
    return;
  }
  if (r.nmi_polled || r.irq_pending) {
    Interrupt(c, false);
    return;
  }
  uint8_t op = Fetch(c);
  switch (op) {
#define KORVANE_DO_K_R(mode, name, code) DoRead<mode, Op##name>(c)
#define KORVANE_DO_K_W(mode, name, code) DoWrite<mode, Op##name>(c)
#define KORVANE_DO_K_M(mode, name, code) DoModify<mode, Op##name>(c)
#define KORVANE_DO_K_H(mode, name, code) DoUnstable<mode, Op##name>(c)
#define KORVANE_DO_K_I(mode, name, code) DoImplied<Op##name>(c)
#define KORVANE_DO_K_B(mode, name, code) DoBranch<Op##name>(c)
#define KORVANE_DO_K_X(mode, name, code) Special(c, code)
#define KORVANE_CASE(code, name, mode, kind, cyc, unoff) \
  case code:                                             \
    KORVANE_DO_##kind(mode, name, code);                 \
    break;
    KORVANE_OPCODES(KORVANE_CASE)
#undef KORVANE_CASE
  }
}

namespace {

template <class Io, class C>
void CpuFields(Io& io, C& cpu) {
  io.tag("CPU ");
  io.u16(cpu.pc);
  io.u8(cpu.a);
  io.u8(cpu.x);
  io.u8(cpu.y);
  io.u8(cpu.s);
  io.u8(cpu.p);
  io.b(cpu.nmi_pending);
  io.b(cpu.irq_pending);
  io.b(cpu.prev_nmi_line);
  io.b(cpu.jammed);
  io.b(cpu.nmi_polled);
}

}  // namespace

void CpuSave(const Cpu& cpu, StateWriter& w) { CpuFields(w, cpu); }

void CpuLoad(Cpu& cpu, StateReader& r) {
  CpuFields(r, cpu);
  if ((cpu.p & (FLAG_U | FLAG_B)) != FLAG_U) r.fail("the CPU's P register holds bits it cannot");
}

// --- Trace ---

namespace {

// PPU line and dot at CPU cycle `cycle`'s start (clock PpuDotsAt(cycle)),
// from the PPU record moved by the difference in dots (a line is 341 dots,
// a frame the region's lines; the odd-frame short line is not counted here).
void PpuPosition(const Console& c, int& line, int& dot) {
  const Ppu& p = c.s.ppu;
  int64_t pos = int64_t(p.line) * 341 + p.dot + (int64_t(PpuDotsAt(*c.timing, c.s.cycle)) - int64_t(p.clock));
  const int64_t FRAME = 341 * int64_t(c.timing->lines);
  pos %= FRAME;
  if (pos < 0) pos += FRAME;
  line = int(pos / 341);
  dot = int(pos % 341);
}

// A byte as the trace shows it, read without side effects: the registers
// ($2000-$401F), whose reads would act (or which cannot be read), show FF,
// as CPU logs show them; everything else as the CPU would read it.
constexpr uint16_t TRACE_REGS_FIRST = 0x2000, TRACE_REGS_LAST = 0x401F;
constexpr uint8_t TRACE_REGISTER = 0xFF;

uint8_t TracePeek(const Console& c, uint16_t addr) {
  return addr >= TRACE_REGS_FIRST && addr <= TRACE_REGS_LAST ? TRACE_REGISTER : Peek(c, addr);
}

}  // namespace

void CpuTraceLine(const Console& c, char* out, size_t size) {
  const Cpu& r = c.s.cpu;
  uint8_t op = Peek(c, r.pc);
  const OpInfo& info = OPS[op];
  int n = ModeBytes(info.mode);
  uint8_t b1 = Peek(c, uint16_t(r.pc + 1)), b2 = Peek(c, uint16_t(r.pc + 2));
  uint16_t w = uint16_t(b1 | b2 << 8);
  char bytes[12];
  if (n == 1) snprintf(bytes, sizeof bytes, "%02X", op);
  else if (n == 2) snprintf(bytes, sizeof bytes, "%02X %02X", op, b1);
  else snprintf(bytes, sizeof bytes, "%02X %02X %02X", op, b1, b2);
  // The operand, then for a memory operand what it refers to as the
  // instruction starts: the effective address after "@" where an index or
  // a pointer takes part, the pointer after "=" where one is read (from
  // page 0 with its wrap, or JMP's from the same page), and last the byte
  // there (before a store or a modify, the old one).
  auto zp16 = [&](uint8_t at) { return uint16_t(TracePeek(c, at) | TracePeek(c, uint8_t(at + 1)) << 8); };
  char operand[40] = "";
  switch (info.mode) {
    case IMP: break;
    case ACC: snprintf(operand, sizeof operand, "A"); break;
    case IMM: snprintf(operand, sizeof operand, "#$%02X", b1); break;
    case ZP: snprintf(operand, sizeof operand, "$%02X = %02X", b1, TracePeek(c, b1)); break;
    case ZPX:
    case ZPY: {
      const uint8_t ea = uint8_t(b1 + (info.mode == ZPX ? r.x : r.y));
      snprintf(operand, sizeof operand, "$%02X,%c @ %02X = %02X", b1, info.mode == ZPX ? 'X' : 'Y', ea,
               TracePeek(c, ea));
      break;
    }
    case ABS:
      // A jump's operand is where it goes, not data.
      if (info.kind == K_X) snprintf(operand, sizeof operand, "$%04X", w);
      else snprintf(operand, sizeof operand, "$%04X = %02X", w, TracePeek(c, w));
      break;
    case ABX:
    case ABY: {
      const uint16_t ea = uint16_t(w + (info.mode == ABX ? r.x : r.y));
      snprintf(operand, sizeof operand, "$%04X,%c @ %04X = %02X", w, info.mode == ABX ? 'X' : 'Y', ea,
               TracePeek(c, ea));
      break;
    }
    case IZX: {
      const uint8_t at = uint8_t(b1 + r.x);
      const uint16_t ea = zp16(at);
      snprintf(operand, sizeof operand, "($%02X,X) @ %02X = %04X = %02X", b1, at, ea, TracePeek(c, ea));
      break;
    }
    case IZY: {
      const uint16_t base = zp16(b1), ea = uint16_t(base + r.y);
      snprintf(operand, sizeof operand, "($%02X),Y = %04X @ %04X = %02X", b1, base, ea, TracePeek(c, ea));
      break;
    }
    case IND: {
      const uint16_t to = uint16_t(TracePeek(c, w) | TracePeek(c, uint16_t((w & 0xFF00) | ((w + 1) & 0xFF))) << 8);
      snprintf(operand, sizeof operand, "($%04X) = %04X", w, to);
      break;
    }
    case REL: snprintf(operand, sizeof operand, "$%04X", uint16_t(r.pc + 2 + int8_t(b1))); break;
  }
  char dis[48];
  snprintf(dis, sizeof dis, "%c%s %s", info.unofficial ? '*' : ' ', info.name, operand);
  int line, dot;
  PpuPosition(c, line, dot);
  snprintf(out, size, "%04X  %-8s %-33sA:%02X X:%02X Y:%02X P:%02X SP:%02X PPU:%3d,%3d CYC:%llu", r.pc, bytes,
           dis, r.a, r.x, r.y, r.p, r.s, line, dot, static_cast<unsigned long long>(c.s.cycle));
}

}  // namespace acc
