// Board 0, NROM: no registers. 16 KB of PRG ROM appear twice at
// $8000-$FFFF, 32 KB once; CHR is one 8 KB bank; mirroring is soldered
// (the header's).
//
// 48 KB images are laid out as the 46 KB linear board: the first 2 KB of
// the image are padding, image $0800-$1FFF is CPU $4800-$5FFF, image
// $2000-$3FFF is $6000-$7FFF (read-only here: the ROM is copied into the
// PRG RAM at power-on and writes are shut off), and the last 32 KB are
// $8000-$FFFF, so the vectors sit at the end of the image as usual.
#include <cstring>

#include "accurate/board.h"
#include "accurate/console.h"

namespace acc {

namespace {

constexpr size_t NROM368_SIZE = 0xC000;
constexpr uint16_t NROM368_LOW = 0x4800;  // first CPU address of the low ROM

bool Is368(const Rom& rom) { return rom.prg.size() == NROM368_SIZE; }

void Layout(Board& b, const Rom& rom) {
  if (Is368(rom)) {
    for (uint32_t i = 0; i < 4; ++i) b.banks.prg[i] = 0x4000 + i * 0x2000;
  } else {
    MapPrg16(b, rom, 0, 1);
  }
  MapChr8(b, rom, 0);
}

void PowerOn(Console& c) {
  BoardPowerOnCommon(c);
  Layout(c.s.board, *c.rom);
  if (Is368(*c.rom) && c.s.prg_ram.size() >= 0x2000) {  // (the loader gives it 8 KB)
    memcpy(c.s.prg_ram.data(), c.rom->prg.data() + 0x2000, 0x2000);
    c.s.board.banks.wram = 0;
    c.s.board.banks.wram_readable = true;
    c.s.board.banks.wram_writable = false;
  }
}

void CpuWrite(Console&, uint16_t, uint8_t) {}

uint8_t CpuReadLow(const Console& c, uint16_t addr, uint8_t open_bus) {
  if (!Is368(*c.rom) || addr < NROM368_LOW) return open_bus;
  return c.rom->prg[addr - 0x4000];
}

void Save(const Board& b, StateWriter& w) { BanksSave(b, w); }

void Load(Board& b, const Rom& rom, StateReader& r) { BanksLoad(b, rom, r); }

}  // namespace

extern const BoardOps kNromOps = {
    .power_on = PowerOn,
    .cpu_write = CpuWrite,
    .save = Save,
    .load = Load,
    .cpu_read_low = CpuReadLow,
};

}  // namespace acc
