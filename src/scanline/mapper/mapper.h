// Cartridge mappers: MMC1 (mapper 1), MMC3 (mapper 4) and its scanline counter.
#pragma once
#include <cstdint>

// MMC1
extern int32_t MMC1_Reg[4];
extern int32_t MMC1_RegValue;
extern int32_t MMC1_Cnt;
extern int32_t MMC1_PageSelect;
void MMC1_Access(uint16_t address, uint8_t value);
// Snapshots: whether the saved MMC1_PageSelect, MMC1_Cnt, MMC1_Reg[0] and
// MMC1_RegValue are values the chip can hold on the running cartridge.
bool MMC1_StateAcceptable(int32_t page_select, int32_t cnt, int32_t reg0, int32_t reg_value);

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
// Snapshots keep the ten bank entries as one-byte bank numbers. Saved*: the
// 8 KB PRG or 1 KB CHR bank an entry starts, -1 when it starts none; CHR
// entries name nothing without CHR ROM and are saved as 0. Load*: the entry
// of a saved number, false (entry untouched) when the number names no bank
// of the running cartridge; without CHR ROM a CHR entry keeps its value.
int32_t MMC3_SavedPRG(const uint8_t* entry);
int32_t MMC3_SavedCHR(const uint8_t* entry);
bool MMC3_LoadPRG(uint8_t bank, uint8_t*& entry);
bool MMC3_LoadCHR(uint8_t bank, uint8_t*& entry);
