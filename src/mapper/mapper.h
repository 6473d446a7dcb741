// Cartridge mappers: MMC1 (mapper 1), MMC3 (mapper 4) and its scanline counter.
#pragma once
#include <cstdint>

// MMC1
extern int32_t MMC1_Reg[4];
extern int32_t MMC1_RegValue;
extern int32_t MMC1_Cnt;
extern int32_t MMC1_PageSelect;
void MMC1_Access(uint16_t address, uint8_t value);

// MMC3
extern uint8_t MMC3_R8000;
extern uint8_t* MMC3_ROMPage[2];
extern uint8_t* MMC3_VROMPage[8];
extern uint8_t IRQ_Counter;
extern uint8_t IRQ_Counter_Initvalue;
extern uint8_t IRQ_Enable;
extern uint8_t SaveRAM;
void MMC3_Access(uint16_t address, uint8_t value);
void MMC3_UpdateROM();
void MMC3_UpdateVROM();

// Bank numbers behind MMC3_ROMPage[i] (8 KB PRG bank, i = 0..1) and
// MMC3_VROMPage[k] (1 KB CHR bank, k = 0..7) for snapshots; -1 when the
// entry names no bank of the running cartridge (CHR entries on a cartridge
// without CHR ROM, for instance). A chip-sized cartridge (at most 256 KB of
// CHR) gives numbers that fit a byte.
int MMC3_PRGBankOf(int i);
int MMC3_CHRBankOf(int k);
// Re-points all ten entries from bank numbers; the slots are left alone
// (MMC3_UpdateROM/MMC3_UpdateVROM derive them). Returns false and changes
// nothing if a number names no bank of the running cartridge. On a
// cartridge without CHR ROM chr is ignored (may be null) and the CHR
// entries are cleared.
bool MMC3_SetBanks(const uint8_t prg[2], const uint8_t chr[8]);
