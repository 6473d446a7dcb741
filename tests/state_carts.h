// Cartridges for the snapshot tests (the scanline machine's slot files and
// whole snapshots, the libretro core's states): just enough of an
// assembler, and a program that leans on the machine's state beyond the
// slot file.
#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "ines.h"

// Just enough of an assembler for the test programs.
struct Asm {
  uint16_t org;
  std::vector<uint8_t> b;
  explicit Asm(uint16_t origin) : org(origin) {}
  uint16_t Here() const { return uint16_t(org + b.size()); }
  Asm& B(std::initializer_list<uint8_t> bytes) {
    b.insert(b.end(), bytes);
    return *this;
  }
  Asm& Abs(uint8_t op, uint16_t a) { return B({op, uint8_t(a), uint8_t(a >> 8)}); }
  Asm& LdaI(uint8_t v) { return B({0xA9, v}); }
  Asm& LdaZ(uint8_t z) { return B({0xA5, z}); }
  Asm& Lda(uint16_t a) { return Abs(0xAD, a); }
  Asm& Sta(uint16_t a) { return Abs(0x8D, a); }
  Asm& StaZ(uint8_t z) { return B({0x85, z}); }
  Asm& IncZ(uint8_t z) { return B({0xE6, z}); }
  Asm& AndI(uint8_t v) { return B({0x29, v}); }
  Asm& AdcZ(uint8_t z) { return B({0x65, z}); }
  Asm& Lsr() { return B({0x4A}); }
  Asm& Bne(uint16_t to) { return B({0xD0, uint8_t(to - (Here() + 2))}); }
  // A forward BNE: its offset is filled in by Land, at the target.
  size_t BneForward() {
    B({0xD0, 0x00});
    return b.size() - 1;
  }
  Asm& Land(size_t offset_at) {
    b[offset_at] = uint8_t(b.size() - (offset_at + 1));
    return *this;
  }
  Asm& Jmp(uint16_t a) { return Abs(0x4C, a); }
  Asm& Rti() { return B({0x40}); }
  // The five low bits of A into an MMC1 register, one bit per write.
  Asm& Mmc1Write(uint16_t reg) {
    for (int i = 0; i < 5; ++i) {
      Sta(reg);
      if (i < 4) Lsr();
    }
    return *this;
  }
};

// Where the programs live, and the zero-page bytes they keep.
constexpr uint16_t RESET_AT = 0xE000, NMI_AT = 0xE100, IRQ_AT = 0xE200;
constexpr uint8_t ZP_FRAMES = 0x10, ZP_IRQS = 0x11, ZP_BANK = 0x12, ZP_PAD = 0x13;

// A program that leans on what only the whole snapshot holds. MMC1: a PRG
// commit every frame, which maps the CHR banks again from register 1,
// written only every 64 frames. MMC3: the IRQ latch (every 64 frames) and
// the enable (once), whose IRQ switches the CHR bank part-way down the
// picture. Both: a note every 32 frames that decays and sweeps meanwhile,
// and register writes that run past line 262, so that the frame start
// falls inside the NMI handler with the register log not empty.
// The reset code both test cartridges start with: the stack, two vertical
// blanks (BIT $2002; BPL back: the console ignores $2000 until its PPU has
// warmed up), then four palette entries.
inline void StartUp(Asm& reset) {
  reset.B({0xD8, 0xA2, 0xFF, 0x9A});  // CLD; LDX #$FF; TXS
  for (int i = 0; i < 2; ++i) reset.B({0x2C, 0x02, 0x20, 0x10, 0xFB});
  reset.Lda(0x2002);
  reset.LdaI(0x3F).Sta(0x2006).LdaI(0x00).Sta(0x2006);
  for (uint8_t c : {0x0F, 0x16, 0x2A, 0x30}) reset.LdaI(c).Sta(0x2007);
}

inline INes DeviceCart(int mapper) {
  INes cart(mapper == 1 ? 4 : 2, 2, mapper);
  cart.FillBanks();
  Asm reset(RESET_AT);
  StartUp(reset);
  reset.LdaI(0x03).Sta(0x4015);
  if (mapper == 4) reset.LdaI(40).Sta(0xC001).Sta(0xC000).Sta(0xE001).LdaI(0x80).Sta(0xA001).B({0x58});  // CLI
  reset.LdaI(0x80).Sta(0x2000).LdaI(0x1E).Sta(0x2001);
  reset.Jmp(reset.Here());

  Asm nmi(NMI_AT);
  nmi.IncZ(ZP_FRAMES).Lda(0x2002);
  nmi.LdaI(0x21).Sta(0x2006).LdaZ(ZP_FRAMES).Sta(0x2006).LdaZ(ZP_FRAMES).AndI(0x0F).Sta(0x2007);
  nmi.LdaI(0).Sta(0x2005).Sta(0x2005);
  if (mapper == 1) {
    nmi.LdaZ(ZP_FRAMES).AndI(3).Mmc1Write(0xE000);
    nmi.LdaZ(ZP_FRAMES).AndI(0x3F);
    const size_t skip = nmi.BneForward();
    nmi.LdaZ(ZP_FRAMES);
    for (int i = 0; i < 6; ++i) nmi.Lsr();
    nmi.Mmc1Write(0xA000).Land(skip);
  } else {
    nmi.LdaI(0).Sta(0x8000).Sta(0x8001);
    nmi.LdaZ(ZP_FRAMES).AndI(0x3F);
    const size_t skip = nmi.BneForward();
    nmi.LdaZ(ZP_FRAMES).Lsr().Lsr().AndI(0x30).B({0x09, 0x08}).Sta(0xC001).Land(skip);  // ORA #$08
  }
  nmi.LdaZ(ZP_FRAMES).AndI(0x1F);
  const size_t quiet = nmi.BneForward();
  // Pulse 1: decaying volume, sweeping up; pulse 2: constant volume, a
  // length of 10 frames.
  nmi.LdaI(0x80).Sta(0x4000).LdaI(0x8A).Sta(0x4001).LdaZ(ZP_FRAMES).Sta(0x4002).LdaI(0x08).Sta(0x4003);
  nmi.LdaI(0x5C).Sta(0x4004).LdaI(0x11).Sta(0x4007).Land(quiet);
  // TXA; STA $4006; DEX; BNE: 11 cycles a pass, past line 262.
  nmi.B({0xA2, 230});
  const uint16_t spread = nmi.Here();
  nmi.B({0x8A}).Sta(0x4006).B({0xCA}).Bne(spread);
  nmi.LdaI(0x80).Sta(0x2000).Rti();

  Asm irq(IRQ_AT);
  irq.B({0x48}).LdaI(0).Sta(0x8000).IncZ(ZP_IRQS).LdaZ(ZP_IRQS).AndI(0x0E).Sta(0x8001).B({0x68}).Rti();
  cart.Code(RESET_AT, reset.b).Code(NMI_AT, nmi.b).Code(IRQ_AT, irq.b);
  cart.Vectors(NMI_AT, RESET_AT, IRQ_AT);
  return cart;
}

