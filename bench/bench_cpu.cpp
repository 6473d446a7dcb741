// The CPU core on a synthetic instruction mix in work RAM, through the
// machine's own bus and scanline loop: nothing drawn, and only the first
// frame of each run shown.
#include <benchmark/benchmark.h>

#include "host/headless.h"
#include "machine.h"
#include "scanline/ppu/ppu.h"

namespace {

constexpr uint16_t MIX_AT = 0x0300;
constexpr uint32_t FRAMES_PER_RUN = 30;

// Loads, stores, ALU, shifts, compares, branches both ways, the stack,
// JSR/RTS and a ROM read: a mix like that of ordinary game code.
const uint8_t kMix[] = {
    // loop:
    0xA2, 0x10,              // LDX #$10
    // inner:
    0xB5, 0x20,              // LDA $20,X
    0x18,                    // CLC
    0x69, 0x03,              // ADC #$03
    0x95, 0x20,              // STA $20,X
    0xBD, 0x00, 0x04,        // LDA $0400,X
    0x49, 0x5A,              // EOR #$5A
    0x9D, 0x00, 0x04,        // STA $0400,X
    0xB1, 0xE0,              // LDA ($E0),Y
    0x29, 0x0F,              // AND #$0F
    0xC9, 0x08,              // CMP #$08
    0x90, 0x01,              // BCC +1
    0xC8,                    // INY
    0x0A,                    // ASL A
    0x48,                    // PHA
    0xE6, 0x40,              // INC $40
    0x68,                    // PLA
    0x20, 0x40, 0x03,        // JSR sub
    0xCA,                    // DEX
    0xD0, 0xDD,              // BNE inner
    0xAD, 0x00, 0xC0,        // LDA $C000
    0x8D, 0x10, 0x06,        // STA $0610
    0x4C, 0x00, 0x03,        // JMP loop
};
static_assert(sizeof(kMix) == 46);
// sub at $0340
const uint8_t kSub[] = {
    0xA5, 0x30,  // LDA $30
    0x38,        // SEC
    0xE5, 0x31,  // SBC $31
    0x85, 0x30,  // STA $30
    0x24, 0x32,  // BIT $32
    0x4A,        // LSR A
    0x66, 0x33,  // ROR $33
    0x60,        // RTS
};

uint8_t ram_start[0x800];
Cpu6502 cpu_start;
uint64_t traced;

void Stop() {
  uint8_t* keys = Headless_Keys();
  memset(keys, 0, KEY_COUNT);
  if (Vnes.frame_count >= FRAMES_PER_RUN) keys[KEY_Q] = 1;
}

void CountInstruction(const Cpu6502*) { ++traced; }

// Every run starts from the same RAM and registers, so that it executes
// the same instructions.
void Restart() {
  memcpy(Vnes.mem, ram_start, sizeof ram_start);
  *Vnes.cpu = cpu_start;
  Vnes.scanline = 0;
  Vnes.frame_count = 0;
  CurrentCycle = 0;
}

bool SetUp(benchmark::State& state) {
  if (!bench::LoadNrom(state)) return false;
  fskiprate = 1 << 30;  // of each run's frames, only frame 0 is shown
  Vnes.mem[0x2000] = 0;
  Vnes.mem[0x2001] = 0;
  bench::Lcg g{11};
  for (int a = 0; a < 0x800; ++a) Vnes.mem[a] = g.Next();
  memcpy(Vnes.mem + MIX_AT, kMix, sizeof kMix);
  memcpy(Vnes.mem + 0x0340, kSub, sizeof kSub);
  Vnes.mem[0xE0] = 0x00;
  Vnes.mem[0xE1] = 0x05;
  Vnes.cpu->pc = MIX_AT;
  Vnes.cpu->sp = 0xFF;
  Vnes.cpu->status = 0x24;  // I set, D clear
  Vnes.cpu->cycles_left = Vnes.cpu->period;
  memcpy(ram_start, Vnes.mem, sizeof ram_start);
  cpu_start = *Vnes.cpu;
  Headless_FrameHook = Stop;
  return true;
}

void BM_CpuMix(benchmark::State& state) {
  if (!SetUp(state)) return;
  // One traced run counts the instructions of a run.
  Restart();
  traced = 0;
  Trace6502 = CountInstruction;
  Run6502(Vnes.cpu);
  Trace6502 = nullptr;
  const uint64_t per_run = traced;

  for (auto _ : state) {
    Restart();
    benchmark::DoNotOptimize(Run6502(Vnes.cpu));
  }
  state.counters["instr/s"] =
      benchmark::Counter(double(per_run) * double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["cycles/instr"] = double(FRAMES_PER_RUN) * 29719.0 / double(per_run);
  Headless_FrameHook = nullptr;
  fskiprate = 1;
}
BENCHMARK(BM_CpuMix)->Unit(benchmark::kMillisecond);

}  // namespace
