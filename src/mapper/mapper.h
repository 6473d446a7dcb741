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

