; VRC4 (board 23, iNES 1.0: both wirings) IRQ in cycle mode: latch $80,
; 128 cycles to the IRQ (irq_verdict.inc).
.segment "HEADER"
  .byte "NES", $1A, 1, 1, $70, $10, 0, 0, 0, 0, 0, 0, 0, 0

.macro ARM
  lda #$00
  sta $F000         ; latch bits 0-3
  lda #$08
  sta $F001         ; latch bits 4-7
  lda #$06          ; M (cycle mode), E
  sta $F002
.endmacro
.macro ACK
  sta $F003
.endmacro
COUNT_LO = 11
COUNT_HI = 13
.include "irq_verdict.inc"
