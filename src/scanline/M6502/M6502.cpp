// 6502 core: register record, reset, interrupts, the run loop with its cycle
// budget, and the documented instruction set.
//
// Bus usage: Op6502 serves the instruction stream, the two pointer bytes of
// (zp,X) and (zp),Y and every stack pull; Rd6502 serves data reads, vectors
// and the JMP ($nnnn) target; Wr6502 serves data writes and stack pushes.
// Every instruction makes exactly the accesses it needs: no dummy reads or
// writes, and a read-modify-write is one read and one write.
#include "scanline/M6502/M6502.h"

#include <algorithm>
#include <cstdio>
#include <type_traits>

#define M6502_INLINE [[gnu::always_inline]] inline

TraceHook6502 Trace6502 = nullptr;

// A bus that says nothing about its fetches gets every instruction executed.
[[gnu::weak]] bool Plain6502(uint16_t) { return false; }
[[gnu::weak]] bool Steady6502(uint16_t) { return false; }
[[gnu::weak]] void OpenWindow6502(uint16_t, Window6502& window) { window.size = 0; }

Window6502 CodeWindow6502;

// Cycles charged at the opcode fetch, recognized opcodes or not. A taken
// branch costs one more; nothing else is ever added.
constexpr uint8_t Cycles[256] = {
    7, 6, 2, 8, 3, 3, 5, 5, 3, 2, 2, 2, 4, 4, 6, 6,  // $00
    2, 5, 2, 8, 4, 4, 6, 6, 2, 4, 2, 7, 5, 5, 7, 7,  // $10
    6, 6, 2, 8, 3, 3, 5, 5, 4, 2, 2, 2, 4, 4, 6, 6,  // $20
    2, 5, 2, 8, 4, 4, 6, 6, 2, 4, 2, 7, 5, 5, 7, 7,  // $30
    6, 6, 2, 8, 3, 3, 5, 5, 3, 2, 2, 2, 3, 4, 6, 6,  // $40
    2, 5, 2, 8, 4, 4, 6, 6, 2, 4, 2, 7, 5, 5, 7, 7,  // $50
    6, 6, 2, 8, 3, 3, 5, 5, 4, 2, 2, 2, 5, 4, 6, 6,  // $60
    2, 5, 2, 8, 4, 4, 6, 6, 2, 4, 2, 7, 5, 5, 7, 7,  // $70
    2, 6, 2, 6, 3, 3, 3, 3, 2, 2, 2, 2, 4, 4, 4, 4,  // $80
    2, 6, 2, 6, 4, 4, 4, 4, 2, 5, 2, 5, 5, 5, 5, 5,  // $90
    2, 6, 2, 6, 3, 3, 3, 3, 2, 2, 2, 2, 4, 4, 4, 4,  // $A0
    2, 5, 2, 5, 4, 4, 4, 4, 2, 4, 2, 5, 4, 4, 4, 4,  // $B0
    2, 6, 2, 8, 3, 3, 5, 5, 2, 2, 2, 2, 4, 4, 6, 6,  // $C0
    2, 5, 2, 8, 4, 4, 6, 6, 2, 4, 2, 7, 5, 5, 7, 7,  // $D0
    2, 6, 2, 8, 3, 3, 5, 5, 2, 2, 2, 2, 4, 4, 6, 6,  // $E0
    2, 5, 2, 8, 4, 4, 6, 6, 2, 4, 2, 7, 5, 5, 7, 7,  // $F0
};

// N and Z for a result byte.
constexpr uint8_t ZNTable[256] = {
#define ZN_ROW(v) v, v, v, v, v, v, v, v, v, v, v, v, v, v, v, v,
    Z_FLAG, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // $00
    ZN_ROW(0) ZN_ROW(0) ZN_ROW(0) ZN_ROW(0) ZN_ROW(0) ZN_ROW(0) ZN_ROW(0)  // $10-$7F
    ZN_ROW(N_FLAG) ZN_ROW(N_FLAG) ZN_ROW(N_FLAG) ZN_ROW(N_FLAG)          // $80-$BF
    ZN_ROW(N_FLAG) ZN_ROW(N_FLAG) ZN_ROW(N_FLAG) ZN_ROW(N_FLAG)          // $C0-$FF
#undef ZN_ROW
};

namespace {

constexpr bool ZNTableIsRight() {
  for (int v = 0; v < 256; ++v) {
    uint8_t want = v == 0 ? Z_FLAG : v >= 0x80 ? N_FLAG : 0;
    if (ZNTable[v] != want) return false;
  }
  return true;
}
static_assert(ZNTableIsRight());

enum Mode : uint8_t {
  IMP,  // implied
  ACC,  // accumulator
  IMM,  // #nn
  ZP,   // $nn
  ZPX,  // $nn,X  (wraps in page zero)
  ZPY,  // $nn,Y  (wraps in page zero)
  ABS,  // $nnnn
  ABX,  // $nnnn,X
  ABY,  // $nnnn,Y
  IZX,  // ($nn,X)  pointer high byte from z+1, no wrap: z=$FF reads $0100
  IZY,  // ($nn),Y  same pointer rule
  IND,  // ($nnnn)  JMP only; $xxFF takes the high byte from $xx00+$100
  REL,  // branches
};

// The opcode chart: one line per opcode, instruction then addressing mode.
// UNK marks the 105 unrecognized byte values.
#define M6502_OPCODES(X) \
  X(0x00, BRK, IMP) \
  X(0x01, ORA, IZX) \
  X(0x02, UNK, IMP) \
  X(0x03, UNK, IMP) \
  X(0x04, UNK, IMP) \
  X(0x05, ORA, ZP) \
  X(0x06, ASL, ZP) \
  X(0x07, UNK, IMP) \
  X(0x08, PHP, IMP) \
  X(0x09, ORA, IMM) \
  X(0x0A, ASL, ACC) \
  X(0x0B, UNK, IMP) \
  X(0x0C, UNK, IMP) \
  X(0x0D, ORA, ABS) \
  X(0x0E, ASL, ABS) \
  X(0x0F, UNK, IMP) \
  X(0x10, BPL, REL) \
  X(0x11, ORA, IZY) \
  X(0x12, UNK, IMP) \
  X(0x13, UNK, IMP) \
  X(0x14, UNK, IMP) \
  X(0x15, ORA, ZPX) \
  X(0x16, ASL, ZPX) \
  X(0x17, UNK, IMP) \
  X(0x18, CLC, IMP) \
  X(0x19, ORA, ABY) \
  X(0x1A, UNK, IMP) \
  X(0x1B, UNK, IMP) \
  X(0x1C, UNK, IMP) \
  X(0x1D, ORA, ABX) \
  X(0x1E, ASL, ABX) \
  X(0x1F, UNK, IMP) \
  X(0x20, JSR, ABS) \
  X(0x21, AND, IZX) \
  X(0x22, UNK, IMP) \
  X(0x23, UNK, IMP) \
  X(0x24, BIT, ZP) \
  X(0x25, AND, ZP) \
  X(0x26, ROL, ZP) \
  X(0x27, UNK, IMP) \
  X(0x28, PLP, IMP) \
  X(0x29, AND, IMM) \
  X(0x2A, ROL, ACC) \
  X(0x2B, UNK, IMP) \
  X(0x2C, BIT, ABS) \
  X(0x2D, AND, ABS) \
  X(0x2E, ROL, ABS) \
  X(0x2F, UNK, IMP) \
  X(0x30, BMI, REL) \
  X(0x31, AND, IZY) \
  X(0x32, UNK, IMP) \
  X(0x33, UNK, IMP) \
  X(0x34, UNK, IMP) \
  X(0x35, AND, ZPX) \
  X(0x36, ROL, ZPX) \
  X(0x37, UNK, IMP) \
  X(0x38, SEC, IMP) \
  X(0x39, AND, ABY) \
  X(0x3A, UNK, IMP) \
  X(0x3B, UNK, IMP) \
  X(0x3C, UNK, IMP) \
  X(0x3D, AND, ABX) \
  X(0x3E, ROL, ABX) \
  X(0x3F, UNK, IMP) \
  X(0x40, RTI, IMP) \
  X(0x41, EOR, IZX) \
  X(0x42, UNK, IMP) \
  X(0x43, UNK, IMP) \
  X(0x44, UNK, IMP) \
  X(0x45, EOR, ZP) \
  X(0x46, LSR, ZP) \
  X(0x47, UNK, IMP) \
  X(0x48, PHA, IMP) \
  X(0x49, EOR, IMM) \
  X(0x4A, LSR, ACC) \
  X(0x4B, UNK, IMP) \
  X(0x4C, JMP, ABS) \
  X(0x4D, EOR, ABS) \
  X(0x4E, LSR, ABS) \
  X(0x4F, UNK, IMP) \
  X(0x50, BVC, REL) \
  X(0x51, EOR, IZY) \
  X(0x52, UNK, IMP) \
  X(0x53, UNK, IMP) \
  X(0x54, UNK, IMP) \
  X(0x55, EOR, ZPX) \
  X(0x56, LSR, ZPX) \
  X(0x57, UNK, IMP) \
  X(0x58, CLI, IMP) \
  X(0x59, EOR, ABY) \
  X(0x5A, UNK, IMP) \
  X(0x5B, UNK, IMP) \
  X(0x5C, UNK, IMP) \
  X(0x5D, EOR, ABX) \
  X(0x5E, LSR, ABX) \
  X(0x5F, UNK, IMP) \
  X(0x60, RTS, IMP) \
  X(0x61, ADC, IZX) \
  X(0x62, UNK, IMP) \
  X(0x63, UNK, IMP) \
  X(0x64, UNK, IMP) \
  X(0x65, ADC, ZP) \
  X(0x66, ROR, ZP) \
  X(0x67, UNK, IMP) \
  X(0x68, PLA, IMP) \
  X(0x69, ADC, IMM) \
  X(0x6A, ROR, ACC) \
  X(0x6B, UNK, IMP) \
  X(0x6C, JMP, IND) \
  X(0x6D, ADC, ABS) \
  X(0x6E, ROR, ABS) \
  X(0x6F, UNK, IMP) \
  X(0x70, BVS, REL) \
  X(0x71, ADC, IZY) \
  X(0x72, UNK, IMP) \
  X(0x73, UNK, IMP) \
  X(0x74, UNK, IMP) \
  X(0x75, ADC, ZPX) \
  X(0x76, ROR, ZPX) \
  X(0x77, UNK, IMP) \
  X(0x78, SEI, IMP) \
  X(0x79, ADC, ABY) \
  X(0x7A, UNK, IMP) \
  X(0x7B, UNK, IMP) \
  X(0x7C, UNK, IMP) \
  X(0x7D, ADC, ABX) \
  X(0x7E, ROR, ABX) \
  X(0x7F, UNK, IMP) \
  X(0x80, UNK, IMP) \
  X(0x81, STA, IZX) \
  X(0x82, UNK, IMP) \
  X(0x83, UNK, IMP) \
  X(0x84, STY, ZP) \
  X(0x85, STA, ZP) \
  X(0x86, STX, ZP) \
  X(0x87, UNK, IMP) \
  X(0x88, DEY, IMP) \
  X(0x89, UNK, IMP) \
  X(0x8A, TXA, IMP) \
  X(0x8B, UNK, IMP) \
  X(0x8C, STY, ABS) \
  X(0x8D, STA, ABS) \
  X(0x8E, STX, ABS) \
  X(0x8F, UNK, IMP) \
  X(0x90, BCC, REL) \
  X(0x91, STA, IZY) \
  X(0x92, UNK, IMP) \
  X(0x93, UNK, IMP) \
  X(0x94, STY, ZPX) \
  X(0x95, STA, ZPX) \
  X(0x96, STX, ZPY) \
  X(0x97, UNK, IMP) \
  X(0x98, TYA, IMP) \
  X(0x99, STA, ABY) \
  X(0x9A, TXS, IMP) \
  X(0x9B, UNK, IMP) \
  X(0x9C, UNK, IMP) \
  X(0x9D, STA, ABX) \
  X(0x9E, UNK, IMP) \
  X(0x9F, UNK, IMP) \
  X(0xA0, LDY, IMM) \
  X(0xA1, LDA, IZX) \
  X(0xA2, LDX, IMM) \
  X(0xA3, UNK, IMP) \
  X(0xA4, LDY, ZP) \
  X(0xA5, LDA, ZP) \
  X(0xA6, LDX, ZP) \
  X(0xA7, UNK, IMP) \
  X(0xA8, TAY, IMP) \
  X(0xA9, LDA, IMM) \
  X(0xAA, TAX, IMP) \
  X(0xAB, UNK, IMP) \
  X(0xAC, LDY, ABS) \
  X(0xAD, LDA, ABS) \
  X(0xAE, LDX, ABS) \
  X(0xAF, UNK, IMP) \
  X(0xB0, BCS, REL) \
  X(0xB1, LDA, IZY) \
  X(0xB2, UNK, IMP) \
  X(0xB3, UNK, IMP) \
  X(0xB4, LDY, ZPX) \
  X(0xB5, LDA, ZPX) \
  X(0xB6, LDX, ZPY) \
  X(0xB7, UNK, IMP) \
  X(0xB8, CLV, IMP) \
  X(0xB9, LDA, ABY) \
  X(0xBA, TSX, IMP) \
  X(0xBB, UNK, IMP) \
  X(0xBC, LDY, ABX) \
  X(0xBD, LDA, ABX) \
  X(0xBE, LDX, ABY) \
  X(0xBF, UNK, IMP) \
  X(0xC0, CPY, IMM) \
  X(0xC1, CMP, IZX) \
  X(0xC2, UNK, IMP) \
  X(0xC3, UNK, IMP) \
  X(0xC4, CPY, ZP) \
  X(0xC5, CMP, ZP) \
  X(0xC6, DEC, ZP) \
  X(0xC7, UNK, IMP) \
  X(0xC8, INY, IMP) \
  X(0xC9, CMP, IMM) \
  X(0xCA, DEX, IMP) \
  X(0xCB, UNK, IMP) \
  X(0xCC, CPY, ABS) \
  X(0xCD, CMP, ABS) \
  X(0xCE, DEC, ABS) \
  X(0xCF, UNK, IMP) \
  X(0xD0, BNE, REL) \
  X(0xD1, CMP, IZY) \
  X(0xD2, UNK, IMP) \
  X(0xD3, UNK, IMP) \
  X(0xD4, UNK, IMP) \
  X(0xD5, CMP, ZPX) \
  X(0xD6, DEC, ZPX) \
  X(0xD7, UNK, IMP) \
  X(0xD8, CLD, IMP) \
  X(0xD9, CMP, ABY) \
  X(0xDA, UNK, IMP) \
  X(0xDB, UNK, IMP) \
  X(0xDC, UNK, IMP) \
  X(0xDD, CMP, ABX) \
  X(0xDE, DEC, ABX) \
  X(0xDF, UNK, IMP) \
  X(0xE0, CPX, IMM) \
  X(0xE1, SBC, IZX) \
  X(0xE2, UNK, IMP) \
  X(0xE3, UNK, IMP) \
  X(0xE4, CPX, ZP) \
  X(0xE5, SBC, ZP) \
  X(0xE6, INC, ZP) \
  X(0xE7, UNK, IMP) \
  X(0xE8, INX, IMP) \
  X(0xE9, SBC, IMM) \
  X(0xEA, NOP, IMP) \
  X(0xEB, UNK, IMP) \
  X(0xEC, CPX, ABS) \
  X(0xED, SBC, ABS) \
  X(0xEE, INC, ABS) \
  X(0xEF, UNK, IMP) \
  X(0xF0, BEQ, REL) \
  X(0xF1, SBC, IZY) \
  X(0xF2, UNK, IMP) \
  X(0xF3, UNK, IMP) \
  X(0xF4, UNK, IMP) \
  X(0xF5, SBC, ZPX) \
  X(0xF6, INC, ZPX) \
  X(0xF7, UNK, IMP) \
  X(0xF8, SED, IMP) \
  X(0xF9, SBC, ABY) \
  X(0xFA, UNK, IMP) \
  X(0xFB, UNK, IMP) \
  X(0xFC, UNK, IMP) \
  X(0xFD, SBC, ABX) \
  X(0xFE, INC, ABX) \
  X(0xFF, UNK, IMP)

// The CPU registers as locals of the run loop. The record is brought up to
// date before every call that may look at it (Loop6502, Trace6502) and at
// return.
struct Regs {
  uint16_t pc;
  uint8_t a, x, y, p, s;
  int32_t cycles;
};

// The registers with the rest of the instruction already read: where the
// bus lets it read the bytes at PC straight from memory, the free-running
// loop takes the operand bytes from here instead of fetching each.
struct CodeRegs : Regs {
  uint32_t code;  // the bytes after the opcode, the next one lowest
};

// A budget taken from the record is kept well above INT32_MIN: a loaded
// snapshot may hold anything there, and a spent budget must stay spent
// rather than wrap round into billions of cycles.
constexpr int32_t kBudgetFloor = -(1 << 30);
M6502_INLINE int32_t Budget(int64_t v) {
  return int32_t(std::clamp<int64_t>(v, kBudgetFloor, INT32_MAX));
}

M6502_INLINE Regs Load(const Cpu6502* cpu) {
  return Regs{cpu->pc, cpu->acc, cpu->x, cpu->y, cpu->status, cpu->sp, Budget(cpu->cycles_left)};
}

M6502_INLINE void Store(const Regs& r, Cpu6502* cpu) {
  cpu->pc = r.pc;
  cpu->acc = r.a;
  cpu->x = r.x;
  cpu->y = r.y;
  cpu->status = r.p;
  cpu->sp = r.s;
  cpu->cycles_left = r.cycles;
}

// The poll watch of the free-running loop: the last short backward jump
// taken in the current budget, the registers it left and the budget spent
// since the jump before. Every write and every budget's end clear it, so
// that passes with the same registers and the same cost, in one budget and
// with nothing written, show a loop that changes nothing. Not machine state:
// it never outlives a budget.
constexpr uint32_t kNoHead = 0x10000;          // no loop watched
constexpr int kPollBody = 16;                  // longest body, in bytes
struct PollWatch {
  uint32_t head = kNoHead;                     // the loop's first instruction
  uint32_t muted = kNoHead;                    // a loop left alone till the budget's end
  int32_t cycles;                              // budget left at the last pass
  uint8_t a, x, y, p, s;
  int32_t same;                                // passes back to these registers
  int32_t turn;                                // at the cost of each
};
PollWatch Watch;

M6502_INLINE void Write(uint16_t address, uint8_t v) {
  Watch.head = kNoHead;
  Wr6502(address, v);
}

M6502_INLINE uint8_t Fetch(Regs& r) {
  uint8_t v = Op6502(r.pc);
  r.pc = uint16_t(r.pc + 1);
  return v;
}

M6502_INLINE uint8_t Fetch(CodeRegs& r) {
  uint8_t v = uint8_t(r.code);
  r.code >>= 8;
  r.pc = uint16_t(r.pc + 1);
  return v;
}

// The byte at PC, not taken.
M6502_INLINE uint8_t Peek(const Regs& r) { return Op6502(r.pc); }
M6502_INLINE uint8_t Peek(const CodeRegs& r) { return uint8_t(r.code); }

M6502_INLINE uint16_t Fetch16(auto& r) {
  uint8_t lo = Fetch(r);
  uint8_t hi = Fetch(r);
  return uint16_t(lo | hi << 8);
}

M6502_INLINE void Push(Regs& r, uint8_t v) {
  Write(uint16_t(0x100 + r.s), v);
  r.s = uint8_t(r.s - 1);
}

M6502_INLINE uint8_t Pull(Regs& r) {
  r.s = uint8_t(r.s + 1);
  return Op6502(uint16_t(0x100 + r.s));
}

M6502_INLINE void SetNZ(Regs& r, uint8_t v) {
  r.p = uint8_t((r.p & ~(N_FLAG | Z_FLAG)) | ZNTable[v]);
}

M6502_INLINE void SetFlag(Regs& r, uint8_t flag, bool on) {
  r.p = uint8_t(on ? r.p | flag : r.p & ~flag);
}

template <Mode> [[maybe_unused]] constexpr bool kNoSuchMode = false;

// Effective address; fetches the operand bytes (and pointer bytes).
template <Mode M>
M6502_INLINE uint16_t Address(auto& r) {
  if constexpr (M == ZP) {
    return Fetch(r);
  } else if constexpr (M == ZPX) {
    return uint8_t(Fetch(r) + r.x);
  } else if constexpr (M == ZPY) {
    return uint8_t(Fetch(r) + r.y);
  } else if constexpr (M == ABS) {
    return Fetch16(r);
  } else if constexpr (M == ABX) {
    return uint16_t(Fetch16(r) + r.x);
  } else if constexpr (M == ABY) {
    return uint16_t(Fetch16(r) + r.y);
  } else if constexpr (M == IZX) {
    uint16_t z = uint8_t(Fetch(r) + r.x);
    uint8_t lo = Op6502(z);
    uint8_t hi = Op6502(uint16_t(z + 1));
    return uint16_t(lo | hi << 8);
  } else if constexpr (M == IZY) {
    uint16_t z = Fetch(r);
    uint8_t lo = Op6502(z);
    uint8_t hi = Op6502(uint16_t(z + 1));
    return uint16_t((lo | hi << 8) + r.y);
  } else {
    static_assert(kNoSuchMode<M>, "mode has no effective address");
  }
}

// The operand M of a reading instruction.
template <Mode M>
M6502_INLINE uint8_t Operand(auto& r) {
  if constexpr (M == IMM) {
    return Fetch(r);
  } else {
    return Rd6502(Address<M>(r));
  }
}

// Read-modify-write on A or on memory: one read, one write. F is a plain
// function rather than a lambda so that it is always inlined: a closure
// left out of line would hold the address of the registers and keep them
// in memory for the whole run loop.
using ModifyFn = uint8_t (*)(Regs& r, uint8_t v);

template <Mode M, ModifyFn F>
M6502_INLINE void Modify(auto& r) {
  if constexpr (M == ACC) {
    r.a = F(r, r.a);
  } else {
    uint16_t ea = Address<M>(r);
    uint8_t v = F(r, Rd6502(ea));
    Write(ea, v);
  }
}

// CLI and PLP clearing a set I with a code held: run one more instruction
// on a budget of 1, then deliver the code.
M6502_INLINE void ArmDeferred(Regs& r, Cpu6502* cpu) {
  cpu->int_deferred = 1;
  cpu->saved_cycles = r.cycles;
  r.cycles = 1;
}

// Interrupt entry; code already reduced to 8 bits.
M6502_INLINE void Interrupt(Regs& r, int code) {
  uint16_t vector;
  if (code == INT_NMI) {
    vector = 0xFFFA;
  } else if (code == INT_IRQ) {
    if (r.p & I_FLAG) return;  // dropped, not remembered
    vector = 0xFFFE;
  } else {
    return;
  }
  r.cycles -= 7;
  Push(r, uint8_t(r.pc >> 8));
  Push(r, uint8_t(r.pc));
  Push(r, uint8_t(r.p & ~B_FLAG));
  r.p = uint8_t(r.p & ~D_FLAG);
  if (code == INT_IRQ) r.p |= I_FLAG;  // NMI leaves I alone
  uint8_t lo = Rd6502(vector);
  uint8_t hi = Rd6502(uint16_t(vector + 1));
  r.pc = uint16_t(lo | hi << 8);
}

[[gnu::cold, gnu::noinline]] void ReportUnknown(const Cpu6502* cpu, uint16_t pc) {
  uint16_t at = uint16_t(pc - 1);
  uint8_t op = Op6502(at);
  printf("[M6502 %lX] Unrecognized instruction: $%02X at PC=$%04X\n",
         static_cast<unsigned long>(cpu->tag), op, at);
}

// ---------------------------------------------------------------------------
// Instructions. Each takes its addressing mode as a template argument so the
// chart above can pair them freely; the record pointer is for the few that
// touch the deferred-delivery fields or the report.

#define INSTR(name) \
  template <Mode M> \
  M6502_INLINE void name([[maybe_unused]] auto& r, [[maybe_unused]] Cpu6502* cpu)

// Loads, stores, transfers
INSTR(LDA) { r.a = Operand<M>(r); SetNZ(r, r.a); }
INSTR(LDX) { r.x = Operand<M>(r); SetNZ(r, r.x); }
INSTR(LDY) { r.y = Operand<M>(r); SetNZ(r, r.y); }
INSTR(STA) { Write(Address<M>(r), r.a); }
INSTR(STX) { Write(Address<M>(r), r.x); }
INSTR(STY) { Write(Address<M>(r), r.y); }
INSTR(TAX) { r.x = r.a; SetNZ(r, r.x); }
INSTR(TAY) { r.y = r.a; SetNZ(r, r.y); }
INSTR(TXA) { r.a = r.x; SetNZ(r, r.a); }
INSTR(TYA) { r.a = r.y; SetNZ(r, r.a); }
INSTR(TSX) { r.x = r.s; SetNZ(r, r.x); }
INSTR(TXS) { r.s = r.x; }

// Logic
INSTR(AND) { r.a &= Operand<M>(r); SetNZ(r, r.a); }
INSTR(ORA) { r.a |= Operand<M>(r); SetNZ(r, r.a); }
INSTR(EOR) { r.a ^= Operand<M>(r); SetNZ(r, r.a); }

INSTR(BIT) {
  uint8_t m = Operand<M>(r);
  r.p = uint8_t((r.p & ~(N_FLAG | V_FLAG | Z_FLAG)) | (m & (N_FLAG | V_FLAG)) |
                ((r.a & m) ? 0 : Z_FLAG));
}

// Arithmetic. Decimal mode works digit-wise on whatever nibbles it is given
// and leaves V alone. The decimal helpers stay out of line and take the
// registers by value, so that the run loop can keep them in host registers.
struct AccFlags {
  uint8_t a, p;
};

[[gnu::noinline]] AccFlags AdcDecimal(uint8_t a, uint8_t p, uint8_t m) {
  unsigned c = p & C_FLAG;
  unsigned lo = (a & 0x0F) + (m & 0x0F) + c;
  unsigned w = ((m >> 4) + (a >> 4)) * 256 + lo;
  if (lo > 9) w += 0x106;
  if (w > 0x9FF) w += 0x600;
  a = uint8_t(((w >> 8) & 0x0F) * 16 + (w & 0x0F));
  p = uint8_t((p & ~(C_FLAG | N_FLAG | Z_FLAG)) | (w >= 0x1000 ? C_FLAG : 0) | ZNTable[a]);
  return {a, p};
}

[[gnu::noinline]] AccFlags SbcDecimal(uint8_t a, uint8_t p, uint8_t m) {
  unsigned borrow = 1 - (p & C_FLAG);
  unsigned lo = ((a & 0x0F) - (m & 0x0F) - borrow) & 0xFF;
  if (lo & 0x10) lo = (lo - 6) & 0xFF;
  unsigned hi = ((a >> 4) - (m >> 4) - ((lo >> 4) & 1)) & 0xFF;
  unsigned w = hi * 256 + lo;
  if (hi & 0x10) w = (w - 0x600) & 0xFFFF;
  a = uint8_t(((w >> 8) & 0x0F) * 16 + (w & 0x0F));
  p = uint8_t((p & ~(C_FLAG | N_FLAG | Z_FLAG)) | (w <= 0xFFF ? C_FLAG : 0) | ZNTable[a]);
  return {a, p};
}

INSTR(ADC) {
  uint8_t m = Operand<M>(r);
  if (r.p & D_FLAG) [[unlikely]] {
    const AccFlags d = AdcDecimal(r.a, r.p, m);
    r.a = d.a;
    r.p = d.p;
    return;
  }
  unsigned s = r.a + m + (r.p & C_FLAG);
  bool v = (~(r.a ^ m) & (r.a ^ s) & 0x80) != 0;
  r.a = uint8_t(s);
  r.p = uint8_t((r.p & ~(N_FLAG | V_FLAG | Z_FLAG | C_FLAG)) | ZNTable[r.a] |
                (v ? V_FLAG : 0) | (s > 0xFF ? C_FLAG : 0));
}

INSTR(SBC) {
  uint8_t m = Operand<M>(r);
  if (r.p & D_FLAG) [[unlikely]] {
    const AccFlags d = SbcDecimal(r.a, r.p, m);
    r.a = d.a;
    r.p = d.p;
    return;
  }
  int d = r.a - m - (1 - (r.p & C_FLAG));
  bool v = ((r.a ^ d) & (r.a ^ m) & 0x80) != 0;
  r.a = uint8_t(d);
  r.p = uint8_t((r.p & ~(N_FLAG | V_FLAG | Z_FLAG | C_FLAG)) | ZNTable[r.a] |
                (v ? V_FLAG : 0) | (d >= 0 ? C_FLAG : 0));
}

template <Mode M>
M6502_INLINE void Compare(auto& r, uint8_t reg) {
  uint8_t m = Operand<M>(r);
  r.p = uint8_t((r.p & ~(N_FLAG | Z_FLAG | C_FLAG)) | ZNTable[uint8_t(reg - m)] |
                (reg >= m ? C_FLAG : 0));
}
INSTR(CMP) { Compare<M>(r, r.a); }
INSTR(CPX) { Compare<M>(r, r.x); }
INSTR(CPY) { Compare<M>(r, r.y); }

// Increments and decrements
M6502_INLINE uint8_t Inc(Regs& r, uint8_t v) {
  v = uint8_t(v + 1);
  SetNZ(r, v);
  return v;
}
M6502_INLINE uint8_t Dec(Regs& r, uint8_t v) {
  v = uint8_t(v - 1);
  SetNZ(r, v);
  return v;
}
INSTR(INC) { Modify<M, Inc>(r); }
INSTR(DEC) { Modify<M, Dec>(r); }
INSTR(INX) { r.x = uint8_t(r.x + 1); SetNZ(r, r.x); }
INSTR(INY) { r.y = uint8_t(r.y + 1); SetNZ(r, r.y); }
INSTR(DEX) { r.x = uint8_t(r.x - 1); SetNZ(r, r.x); }
INSTR(DEY) { r.y = uint8_t(r.y - 1); SetNZ(r, r.y); }

// Shifts and rotates
M6502_INLINE uint8_t Asl(Regs& r, uint8_t v) {
  SetFlag(r, C_FLAG, v & 0x80);
  v = uint8_t(v << 1);
  SetNZ(r, v);
  return v;
}
M6502_INLINE uint8_t Lsr(Regs& r, uint8_t v) {
  SetFlag(r, C_FLAG, v & 0x01);
  v = uint8_t(v >> 1);
  SetNZ(r, v);
  return v;
}
M6502_INLINE uint8_t Rol(Regs& r, uint8_t v) {
  uint8_t in = r.p & C_FLAG;
  SetFlag(r, C_FLAG, v & 0x80);
  v = uint8_t(v << 1 | in);
  SetNZ(r, v);
  return v;
}
M6502_INLINE uint8_t Ror(Regs& r, uint8_t v) {
  uint8_t in = uint8_t((r.p & C_FLAG) << 7);
  SetFlag(r, C_FLAG, v & 0x01);
  v = uint8_t(v >> 1 | in);
  SetNZ(r, v);
  return v;
}
INSTR(ASL) { Modify<M, Asl>(r); }
INSTR(LSR) { Modify<M, Lsr>(r); }
INSTR(ROL) { Modify<M, Rol>(r); }
INSTR(ROR) { Modify<M, Ror>(r); }

// Stack. PHP pushes P exactly as held; PLP and RTI force bit 5 and take B
// from the stack.
INSTR(PHA) { Push(r, r.a); }
INSTR(PHP) { Push(r, r.p); }
INSTR(PLA) { r.a = Pull(r); SetNZ(r, r.a); }
INSTR(PLP) {
  uint8_t v = Pull(r);
  if (cpu->pending_int && (r.p & I_FLAG) && !(v & I_FLAG)) ArmDeferred(r, cpu);
  r.p = v | R_FLAG;
}

// A JMP or a taken branch to its own address spins until the budget is
// spent: nothing changes but the budget, and each turn fetches the same
// instruction bytes. When the bus answers those fetches as plain memory
// reads, the free-running loop charges the rest of the spin at once; the
// budget ends exactly where the spin would have left it. Called after the
// first turn, with its cost.
M6502_INLINE void PassSpin(Regs& r, uint16_t at, int length, int32_t turn) {
  if (r.cycles <= 0) return;
  for (int k = 0; k < length; ++k)
    if (!Plain6502(uint16_t(at + k))) return;
  const int64_t left = r.cycles;
  r.cycles = int32_t(left - turn * ((left + turn - 1) / turn));
}

// A short loop that only reads, such as one polling a status port or a flag
// in memory, cannot see anything new until the next Loop6502 call once a
// pass has left every register as it found it. WatchPoll, at the loop's
// backward jump, notes the first pass in line; WatchPass, out of line and
// reached through the record, compares each later pass with the one before;
// PassPoll checks the body and charges all but the last pass at once,
// leaving that pass to run so that the budget ends exactly where executing
// would have ended it.
[[gnu::noinline]] int32_t WatchPass(const Cpu6502* cpu, uint16_t back, int back_length);

M6502_INLINE void WatchPoll(Regs& r, Cpu6502* cpu, uint16_t back, int back_length) {
  PollWatch& w = Watch;
  if (w.head == r.pc) {
    Store(r, cpu);
    r.cycles = WatchPass(cpu, back, back_length);
    return;
  }
  if (w.muted != r.pc) {
    w.head = r.pc;
    w.cycles = r.cycles;
    w.a = r.a;
    w.x = r.x;
    w.y = r.y;
    w.p = r.p;
    w.s = r.s;
    w.same = 0;
  }
}

// Jumps and subroutines
INSTR(JMP) {
  if constexpr (M == IND) {
    uint16_t ptr = Fetch16(r);
    uint8_t lo = Rd6502(ptr);
    uint8_t hi = Rd6502(uint16_t(ptr + 1));
    r.pc = uint16_t(lo | hi << 8);
  } else {
    r.pc = Fetch16(r);
  }
}
INSTR(JSR) {
  uint16_t target = Fetch16(r);
  uint16_t ret = uint16_t(r.pc - 1);  // address of the instruction's last byte
  Push(r, uint8_t(ret >> 8));
  Push(r, uint8_t(ret));
  r.pc = target;
}
INSTR(RTS) {
  uint8_t lo = Pull(r);
  uint8_t hi = Pull(r);
  r.pc = uint16_t((lo | hi << 8) + 1);
}

// BRK skips its padding byte unread and sets B only in the pushed copy.
INSTR(BRK) {
  r.pc = uint16_t(r.pc + 1);
  Push(r, uint8_t(r.pc >> 8));
  Push(r, uint8_t(r.pc));
  Push(r, r.p | B_FLAG);
  r.p = uint8_t((r.p | I_FLAG) & ~D_FLAG);
  uint8_t lo = Rd6502(0xFFFE);
  uint8_t hi = Rd6502(0xFFFF);
  r.pc = uint16_t(lo | hi << 8);
}
INSTR(RTI) {
  r.p = Pull(r) | R_FLAG;
  uint8_t lo = Pull(r);
  uint8_t hi = Pull(r);
  r.pc = uint16_t(lo | hi << 8);
}

constexpr int32_t BRANCH_TAKEN = 3;  // every branch: 2, and 1 more when taken

// Branches: the offset byte is read only when taken; taken costs 1 more,
// page crossing nothing.
template <uint8_t Flag, bool Want, bool PassSpins = false>
M6502_INLINE void Branch(auto& r, [[maybe_unused]] Cpu6502* cpu) {
  if (((r.p & Flag) != 0) != Want) {
    r.pc = uint16_t(r.pc + 1);
    return;
  }
  int8_t offset = int8_t(Peek(r));
  r.pc = uint16_t(r.pc + 1 + offset);
  r.cycles -= 1;
  if constexpr (PassSpins) {
    // Offset -2 lands on the branch itself, which stays taken; -3 leaves
    // room for one instruction of one byte, which polls nothing.
    if (offset < -3 && offset >= -(kPollBody + 2)) {
      WatchPoll(r, cpu, uint16_t(r.pc - offset - 2), 2);
    } else if (offset == -2) [[unlikely]] {
      PassSpin(r, r.pc, 2, BRANCH_TAKEN);
    }
  }
}
INSTR(BPL) { Branch<N_FLAG, false>(r, cpu); }
INSTR(BMI) { Branch<N_FLAG, true>(r, cpu); }
INSTR(BVC) { Branch<V_FLAG, false>(r, cpu); }
INSTR(BVS) { Branch<V_FLAG, true>(r, cpu); }
INSTR(BCC) { Branch<C_FLAG, false>(r, cpu); }
INSTR(BCS) { Branch<C_FLAG, true>(r, cpu); }
INSTR(BNE) { Branch<Z_FLAG, false>(r, cpu); }
INSTR(BEQ) { Branch<Z_FLAG, true>(r, cpu); }

// Flags
INSTR(CLC) { r.p &= ~C_FLAG; }
INSTR(SEC) { r.p |= C_FLAG; }
INSTR(CLI) {
  if (cpu->pending_int && (r.p & I_FLAG)) ArmDeferred(r, cpu);
  r.p &= ~I_FLAG;
}
INSTR(SEI) { r.p |= I_FLAG; }
INSTR(CLV) { r.p &= ~V_FLAG; }
INSTR(CLD) { r.p &= ~D_FLAG; }
INSTR(SED) { r.p |= D_FLAG; }

INSTR(NOP) {}

// Unrecognized: a one-byte instruction doing nothing beyond its charge.
INSTR(UNK) {
  if (cpu->warn_unknown) ReportUnknown(cpu, r.pc);
}

#undef INSTR

// The free-running loop's forms of JMP $nnnn and of the branches, which
// pass over a spin. A branch's flag and sense are bits 7-6 and 5 of its
// opcode.
constexpr uint8_t JMP_ABS = 0x4C;

M6502_INLINE void JumpPassingSpin(auto& r, Cpu6502* cpu) {
  const uint16_t at = uint16_t(r.pc - 1);
  r.pc = Fetch16(r);
  const uint16_t body = uint16_t(at - r.pc);
  if (body == 0) [[unlikely]] {
    PassSpin(r, at, 3, Cycles[JMP_ABS]);
  } else if (body <= kPollBody) {
    WatchPoll(r, cpu, at, 3);
  }
}

constexpr uint8_t BranchFlag(int code) {
  constexpr uint8_t flags[4] = {N_FLAG, V_FLAG, C_FLAG, Z_FLAG};
  return flags[(code >> 6) & 3];
}
constexpr bool BranchWant(int code) { return (code & 0x20) != 0; }

// Charge and execute the opcode just fetched. FreeRun: the run loop
// without a trace hook.
// The charge is a constant of each case, not a table lookup.
template <bool FreeRun>
M6502_INLINE void Execute(auto& r, Cpu6502* cpu, uint8_t op) {
  switch (op) {
#define X(code, ins, mode)                                          \
  case code:                                                        \
    r.cycles -= Cycles[code];                                       \
    if constexpr (FreeRun && code == JMP_ABS) {                     \
      JumpPassingSpin(r, cpu);                                      \
    } else if constexpr (FreeRun && mode == REL) {                  \
      Branch<BranchFlag(code), BranchWant(code), true>(r, cpu);     \
    } else {                                                        \
      ins<mode>(r, cpu);                                            \
    }                                                               \
    break;
    M6502_OPCODES(X)
#undef X
  }
}

template <bool FreeRun>
M6502_INLINE void Step(Regs& r, Cpu6502* cpu) {
  const uint8_t op = Fetch(r);
  Execute<FreeRun>(r, cpu, op);
}

// One out-of-line copy of the above for the single step and the traced run
// loop, so that only the plain run loop carries an inlined copy of its own.
[[gnu::noinline]] void StepOnce(Regs& r, Cpu6502* cpu) { Step<false>(r, cpu); }

// The free-running loop's step where the bus cannot hand out the
// instruction in one piece. Registers by value, so that the loop can keep
// its own in host registers.
[[gnu::noinline]] Regs StepFetching(Regs r, Cpu6502* cpu) {
  Step<true>(r, cpu);
  return r;
}

// The opcode at pc and the three bytes after it, from the bus's window, when
// pc lies in one.
M6502_INLINE bool CodeAt(uint16_t pc, uint32_t& bytes) {
  Window6502& w = CodeWindow6502;
  uint16_t at = uint16_t(pc - w.first);
  if (at >= w.size) [[unlikely]] {
    OpenWindow6502(pc, w);
    at = uint16_t(pc - w.first);
    if (at >= w.size) return false;
  }
  const uint8_t* p = w.bytes + at;
  bytes = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  return true;
}

// The free-running loop's step: the opcode and the bytes after it read in
// one piece where the bus allows.
M6502_INLINE void StepFree(CodeRegs& r, Cpu6502* cpu) {
  uint32_t code;
  if (CodeAt(r.pc, code)) [[likely]] {
    r.code = code >> 8;
    r.pc = uint16_t(r.pc + 1);
    Execute<true>(r, cpu, uint8_t(code));
  } else {
    static_cast<Regs&>(r) = StepFetching(r, cpu);
  }
}

// ---------------------------------------------------------------------------
// Checks on the chart.

enum class Ins : uint8_t {
  ADC, AND, ASL, BCC, BCS, BEQ, BIT, BMI, BNE, BPL, BRK, BVC, BVS, CLC,
  CLD, CLI, CLV, CMP, CPX, CPY, DEC, DEX, DEY, EOR, INC, INX, INY, JMP,
  JSR, LDA, LDX, LDY, LSR, NOP, ORA, PHA, PHP, PLA, PLP, ROL, ROR, RTI,
  RTS, SBC, SEC, SED, SEI, STA, STX, STY, TAX, TAY, TSX, TXA, TXS, TYA,
  UNK,
};

struct ChartEntry {
  int code;
  Ins ins;
  Mode mode;
};

constexpr ChartEntry kChart[] = {
#define X(code, ins, mode) {code, Ins::ins, mode},
    M6502_OPCODES(X)
#undef X
};

static_assert(sizeof(kChart) / sizeof(kChart[0]) == 256, "one chart line per opcode");

constexpr bool ChartInHexOrder() {
  for (int i = 0; i < 256; ++i)
    if (kChart[i].code != i) return false;
  return true;
}
static_assert(ChartInHexOrder(), "chart lines in opcode order");

constexpr int CountDocumented() {
  int n = 0;
  for (const ChartEntry& e : kChart) n += e.ins != Ins::UNK;
  return n;
}
static_assert(CountDocumented() == 151, "151 documented opcodes");

// The chip's cost of each documented opcode from its kind and mode; the ALU
// group's abs,X forms are charged one cycle more than the chip takes.
constexpr int ExpectedCycles(Ins i, Mode m) {
  switch (i) {
    case Ins::PHA: case Ins::PHP: return 3;
    case Ins::PLA: case Ins::PLP: return 4;
    case Ins::JSR: case Ins::RTS: case Ins::RTI: return 6;
    case Ins::BRK: return 7;
    case Ins::JMP: return m == ABS ? 3 : m == IND ? 5 : -1;
    case Ins::STA: case Ins::STX: case Ins::STY:
      switch (m) {
        case ZP: return 3;
        case ZPX: case ZPY: case ABS: return 4;
        case ABX: case ABY: return 5;
        case IZX: case IZY: return 6;
        default: return -1;
      }
    case Ins::ASL: case Ins::LSR: case Ins::ROL: case Ins::ROR:
    case Ins::INC: case Ins::DEC:
      switch (m) {
        case ACC: return 2;
        case ZP: return 5;
        case ZPX: case ABS: return 6;
        case ABX: return 7;
        default: return -1;
      }
    case Ins::ORA: case Ins::AND: case Ins::EOR: case Ins::ADC: case Ins::CMP:
    case Ins::SBC:
      if (m == ABX) return 5;
      [[fallthrough]];
    default:
      switch (m) {
        case IMP: case IMM: case REL: return 2;
        case ZP: return 3;
        case ZPX: case ZPY: case ABS: case ABX: case ABY: return 4;
        case IZY: return 5;
        case IZX: return 6;
        default: return -1;
      }
  }
}

// The free-running loop takes a branch's flag and sense from its opcode.
constexpr bool BranchesMatchChart() {
  struct Sense {
    Ins ins;
    uint8_t flag;
    bool want;
  };
  constexpr Sense senses[] = {{Ins::BPL, N_FLAG, false}, {Ins::BMI, N_FLAG, true},
                              {Ins::BVC, V_FLAG, false}, {Ins::BVS, V_FLAG, true},
                              {Ins::BCC, C_FLAG, false}, {Ins::BCS, C_FLAG, true},
                              {Ins::BNE, Z_FLAG, false}, {Ins::BEQ, Z_FLAG, true}};
  for (const ChartEntry& e : kChart) {
    if (e.mode != REL) continue;
    if (Cycles[e.code] + 1 != BRANCH_TAKEN) return false;
    bool found = false;
    for (const Sense& b : senses)
      if (b.ins == e.ins) found = b.flag == BranchFlag(e.code) && b.want == BranchWant(e.code);
    if (!found) return false;
  }
  return kChart[JMP_ABS].ins == Ins::JMP && kChart[JMP_ABS].mode == ABS;
}
static_assert(BranchesMatchChart(), "branch flags and senses follow the opcode bits");

constexpr bool CyclesMatchChart() {
  for (const ChartEntry& e : kChart)
    if (e.ins != Ins::UNK && Cycles[e.code] != ExpectedCycles(e.ins, e.mode)) return false;
  return true;
}
static_assert(CyclesMatchChart(), "Cycles agrees with the chart's modes");

// ---------------------------------------------------------------------------
// Passing over a polling loop.

// What a polling loop's body may hold: instructions that read memory or only
// change registers. No writes, no stack, no jumps, no CLI (it may arm the
// deferred delivery), no unrecognized opcodes (they may print).
struct PollOp {
  bool allowed;
  bool sets_x, sets_y;  // the index registers it changes
  Mode mode;
};

constexpr PollOp PollKind(const ChartEntry& e) {
  switch (e.ins) {
    case Ins::LDA: case Ins::BIT: case Ins::CMP: case Ins::CPX: case Ins::CPY:
    case Ins::AND: case Ins::ORA: case Ins::EOR: case Ins::ADC: case Ins::SBC:
    case Ins::TAX: case Ins::TAY: case Ins::TXA: case Ins::TYA: case Ins::TSX: case Ins::TXS:
    case Ins::INX: case Ins::INY: case Ins::DEX: case Ins::DEY: case Ins::LDX: case Ins::LDY:
    case Ins::CLC: case Ins::SEC: case Ins::CLV: case Ins::CLD: case Ins::SED: case Ins::SEI:
    case Ins::NOP:
      break;
    case Ins::ASL: case Ins::LSR: case Ins::ROL: case Ins::ROR:
      if (e.mode == ACC) break;
      return {};
    default:
      return {};
  }
  const bool x = e.ins == Ins::LDX || e.ins == Ins::TAX || e.ins == Ins::TSX ||
                 e.ins == Ins::INX || e.ins == Ins::DEX;
  const bool y = e.ins == Ins::LDY || e.ins == Ins::TAY || e.ins == Ins::INY || e.ins == Ins::DEY;
  return {true, x, y, e.mode};
}

struct PollOps {
  PollOp op[256];
};
constexpr PollOps MakePollOps() {
  PollOps t{};
  for (const ChartEntry& e : kChart) t.op[e.code] = PollKind(e);
  return t;
}
constexpr PollOps kPollOps = MakePollOps();

constexpr int Length(Mode m) {
  switch (m) {
    case IMP: case ACC: return 1;
    case ABS: case ABX: case ABY: case IND: return 3;
    default: return 2;
  }
}

static_assert(Cycles[JMP_ABS] == BRANCH_TAKEN, "a loop's backward jump costs the same either way");

// A loop whose registers change from pass to pass, or whose body cannot be
// passed over, is watched no more in this budget.
int32_t MutePoll(int32_t cycles) {
  Watch.muted = Watch.head;
  Watch.head = kNoHead;
  return cycles;
}

// Called when the backward jump at `back` has been passed twice at the same
// cost `turn`, each time back to the registers r; r.pc is the loop's head.
// Flattened, as the run loop is (below).
// The passes were the body run straight through when the body is
// straight-line code costing exactly `turn`. The first of them did any
// read's one-time effect (a status read), so each further pass repeats the
// last one to the byte.
[[gnu::flatten]] int32_t PassPoll(Regs r, uint16_t back, int back_length, int32_t turn) {
  for (int k = 0; k < back_length; ++k)
    if (!Plain6502(uint16_t(back + k))) return MutePoll(r.cycles);
  int32_t cost = BRANCH_TAKEN;
  bool x_known = true, y_known = true;  // still as at the head
  uint16_t at = r.pc;
  while (at != back) {
    if (uint16_t(back - at) > kPollBody || !Plain6502(at)) return MutePoll(r.cycles);
    const uint8_t code = Op6502(at);
    const PollOp& k = kPollOps.op[code];
    if (!k.allowed) return MutePoll(r.cycles);
    const int length = Length(k.mode);
    for (int j = 1; j < length; ++j)
      if (!Plain6502(uint16_t(at + j))) return MutePoll(r.cycles);
    const uint8_t lo = length > 1 ? Op6502(uint16_t(at + 1)) : 0;
    const uint8_t hi = length > 2 ? Op6502(uint16_t(at + 2)) : 0;
    const uint16_t abs = uint16_t(lo | hi << 8);
    const bool x_ok = x_known, y_ok = y_known;
    uint32_t data = kNoHead;  // address of the data read, if any
    switch (k.mode) {
      case ZP: data = lo; break;
      case ZPX: if (x_ok) data = uint8_t(lo + r.x); break;
      case ZPY: if (y_ok) data = uint8_t(lo + r.y); break;
      case ABS: data = abs; break;
      case ABX: if (x_ok) data = uint16_t(abs + r.x); break;
      case ABY: if (y_ok) data = uint16_t(abs + r.y); break;
      case IZX:
      case IZY: {
        if (k.mode == IZX ? !x_ok : !y_ok) break;
        const uint16_t z = k.mode == IZX ? uint8_t(lo + r.x) : lo;
        if (!Plain6502(z) || !Plain6502(uint16_t(z + 1))) break;
        const uint16_t ptr = uint16_t(Op6502(z) | Op6502(uint16_t(z + 1)) << 8);
        data = k.mode == IZX ? ptr : uint16_t(ptr + r.y);
        break;
      }
      default:  // implied, accumulator, immediate: no data read
        data = 0;
        break;
    }
    const bool reads = k.mode != IMP && k.mode != ACC && k.mode != IMM;
    if (reads && (data == kNoHead || !Steady6502(uint16_t(data)))) return MutePoll(r.cycles);
    if (k.sets_x) x_known = false;
    if (k.sets_y) y_known = false;
    cost += Cycles[code];
    at = uint16_t(at + length);
  }
  if (cost != turn) return MutePoll(r.cycles);
  Watch.head = kNoHead;
  const int32_t passes = (r.cycles - 1) / turn;
  return passes > 0 ? r.cycles - passes * turn : r.cycles;
}

int32_t WatchPass(const Cpu6502* cpu, uint16_t back, int back_length) {
  PollWatch& w = Watch;
  const Regs r{cpu->pc, cpu->acc, cpu->x, cpu->y, cpu->status, cpu->sp, cpu->cycles_left};
  const int32_t turn = w.cycles - r.cycles;
  w.cycles = r.cycles;
  if (w.a != r.a || w.x != r.x || w.y != r.y || w.p != r.p || w.s != r.s) return MutePoll(r.cycles);
  if (w.same > 0 && turn != w.turn) w.same = 0;
  w.turn = turn;
  if (++w.same < 2) return r.cycles;
  return PassPoll(r, back, back_length, turn);
}

// ---------------------------------------------------------------------------
// The run loop. Trace=false has no trace test at all. Marked hot: entered
// once per run, it would otherwise count as cold code and keep the bus
// functions out of line. Flattened so that they stay inlined
// whatever else shares the link: the accurate machine's code uses
// up the inliner's growth budget for the whole program.

template <bool Trace>
[[gnu::hot, gnu::flatten]] uint16_t RunLoop(Cpu6502* cpu) {
  std::conditional_t<Trace, Regs, CodeRegs> r{};
  static_cast<Regs&>(r) = Load(cpu);
  for (;;) {
    if constexpr (!Trace) {
      Watch.head = kNoHead;
      Watch.muted = kNoHead;
      CodeWindow6502.size = 0;  // a scanline may have loaded a state
    }
    // At least one instruction per budget: the test comes after.
    do {
      if constexpr (Trace) {
        if (TraceHook6502 hook = Trace6502) {
          Store(r, cpu);
          hook(cpu);
        }
        StepOnce(r, cpu);
      } else {
        StepFree(r, cpu);
      }
    } while (r.cycles > 0);

    int code;
    if (cpu->int_deferred) {
      // End of the grace instruction: restore the budget less its cost and
      // deliver the held code without a scanline.
      cpu->int_deferred = 0;
      r.cycles = Budget(int64_t(cpu->saved_cycles) + r.cycles - 1);
      code = cpu->pending_int;
    } else {
      Store(r, cpu);
      code = Loop6502() & 0xFF;
      if (code == INT_FRAME) return r.pc;  // the record stays as stored, budget spent
      static_cast<Regs&>(r) = Load(cpu);  // Loop6502 may have replaced the record
      r.cycles = Budget(cpu->period);  // overshoot is dropped
    }
    if (code == INT_QUIT) {
      Store(r, cpu);
      return r.pc;
    }
    if (code != INT_NONE) Interrupt(r, code);
  }
}

}  // namespace

// ---------------------------------------------------------------------------

void Reset6502(Cpu6502* cpu) {
  cpu->acc = 0;
  cpu->x = 0;
  cpu->y = 0;
  cpu->status = R_FLAG | Z_FLAG;  // $22: I clear
  cpu->sp = 0xFF;
  uint8_t lo = Rd6502(0xFFFC);
  uint8_t hi = Rd6502(0xFFFD);
  cpu->pc = uint16_t(lo | hi << 8);
  cpu->pending_int = 0;
  cpu->int_deferred = 0;
  cpu->cycles_left = cpu->period;
}

void Int6502(Cpu6502* cpu, int code) {
  Regs r = Load(cpu);
  Interrupt(r, code & 0xFF);
  Store(r, cpu);
}

uint16_t Exec6502(Cpu6502* cpu) {
  if (TraceHook6502 hook = Trace6502) hook(cpu);
  Regs r = Load(cpu);
  StepOnce(r, cpu);
  Store(r, cpu);
  return r.pc;
}

uint16_t Run6502(Cpu6502* cpu) {
  return Trace6502 ? RunLoop<true>(cpu) : RunLoop<false>(cpu);
}

// What the run loop does after a Loop6502 call, done on the record; the
// loop then starts from the top as it would have gone round. The budget is
// taken from the record as it stands now: a load at the frame start may
// have replaced it.
uint16_t Resume6502(Cpu6502* cpu, int code) {
  code &= 0xFF;
  Regs r = Load(cpu);
  r.cycles = Budget(cpu->period);  // overshoot is dropped
  if (code != INT_QUIT && code != INT_NONE) Interrupt(r, code);
  Store(r, cpu);
  return code == INT_QUIT ? r.pc : Run6502(cpu);
}
