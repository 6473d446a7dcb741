// 6502 CPU core. Compiles on its own: the rest of the machine provides the
// three bus functions and the scanline call declared at the end.
#pragma once
#include <cstdint>
#include <cstddef>

// Status register bits (the chip's own assignment).
constexpr uint8_t C_FLAG = 0x01;
constexpr uint8_t Z_FLAG = 0x02;
constexpr uint8_t I_FLAG = 0x04;
constexpr uint8_t D_FLAG = 0x08;
constexpr uint8_t B_FLAG = 0x10;
constexpr uint8_t R_FLAG = 0x20;  // unused bit, reads as 1 after PLP/RTI
constexpr uint8_t V_FLAG = 0x40;
constexpr uint8_t N_FLAG = 0x80;

// Interrupt codes answered by Loop6502.
constexpr int INT_NONE = 0;
constexpr int INT_IRQ = 1;
constexpr int INT_NMI = 2;
constexpr int INT_QUIT = 3;
// Run6502 returns at once, the record stored with the spent budget left in
// it; Resume6502 goes on from there.
constexpr int INT_FRAME = 4;

// The register record. Its 36-byte layout is a file format (save states
// store it field by field, most significant byte first), padding included.
struct Cpu6502 {
  uint8_t acc;
  uint8_t status;
  uint8_t x;
  uint8_t y;
  uint8_t sp;
  uint8_t pad5;
  uint16_t pc;
  int32_t period;        // cycles between two Loop6502 calls: 113
  int32_t cycles_left;   // <= 0: budget spent
  uint8_t pending_int;   // code delivered after CLI/PLP clears I
  uint8_t int_deferred;  // 1 while the one-instruction grace runs
  uint8_t pad18[2];
  int32_t saved_cycles;  // budget put aside during the grace
  uint32_t tag;          // shown in the unrecognized-instruction message
  uint8_t warn_unknown;  // non-zero: report unrecognized opcodes
  uint8_t pad29[3];
  uint8_t reserved[4];
};
static_assert(sizeof(Cpu6502) == 36, "Cpu6502 is a 36-byte file record");
static_assert(offsetof(Cpu6502, pc) == 6 && offsetof(Cpu6502, period) == 8 &&
                  offsetof(Cpu6502, cycles_left) == 12 &&
                  offsetof(Cpu6502, pending_int) == 16 &&
                  offsetof(Cpu6502, saved_cycles) == 20 &&
                  offsetof(Cpu6502, tag) == 24 &&
                  offsetof(Cpu6502, warn_unknown) == 28 &&
                  offsetof(Cpu6502, reserved) == 32,
              "Cpu6502 field offsets");

extern const uint8_t Cycles[256];
extern const uint8_t ZNTable[256];

void Reset6502(Cpu6502* cpu);
// Runs until Loop6502 answers INT_QUIT or INT_FRAME; answers PC.
uint16_t Run6502(Cpu6502* cpu);
// After Run6502 returned for INT_FRAME: goes on as if that Loop6502 call
// had answered `code` instead (0-3), with a fresh budget from the record.
uint16_t Resume6502(Cpu6502* cpu, int code);
uint16_t Exec6502(Cpu6502* cpu);
void Int6502(Cpu6502* cpu, int code);

// Called before every instruction fetch when set (tracing); null in normal
// runs, and then Run6502 uses a loop with no trace test at all.
using TraceHook6502 = void (*)(const Cpu6502* cpu);
extern TraceHook6502 Trace6502;

// Provided by the rest of the machine.
uint8_t Op6502(uint16_t address);
uint8_t Rd6502(uint16_t address);
void Wr6502(uint16_t address, uint8_t value);
int Loop6502();
// Optional: true when Op6502(address) is a plain memory read, without side
// effects, answering the same byte until the next write. Run6502 asks it
// before passing over a JMP or branch to itself in one step. The core
// defines it weak, answering false for every address (every instruction is
// then executed); a bus that defines its own replaces that default at link
// time without a word (the machine's is in scanline/io/io.cpp).
bool Plain6502(uint16_t address);
// Optional: true when Rd6502(address) may be repeated in a loop that only
// reads: once a read of it has been made, further reads, with no write and
// no Loop6502 between, answer the same byte and change nothing (plain
// memory; a status port whose read clears a flag that stays clear). Run6502
// asks it before passing over such a polling loop; the core's own default
// answers false for every address.
bool Steady6502(uint16_t address);
// Optional: a stretch of plain memory that Run6502 may fetch instructions
// from directly. OpenWindow6502 sets, for address, a window first ..
// first + size - 1 around it whose bytes Op6502 would answer, without side
// effects, from bytes[0 ...]; the 3 bytes after the window's last are
// readable too. Size 0: fetch through Op6502. The window holds until the
// next Loop6502 call, or until the bus closes it (CodeWindow6502.size = 0)
// because a write changed what those addresses show. The core's own default
// opens no window.
struct Window6502 {
  uint16_t first;
  uint16_t size;
  const uint8_t* bytes;
};
extern Window6502 CodeWindow6502;
void OpenWindow6502(uint16_t address, Window6502& window);
