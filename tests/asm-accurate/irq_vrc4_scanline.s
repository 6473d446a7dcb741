; VRC4a (board 21) IRQ in scanline mode: latch $FE, two prescaler clocks
; of 114 cycles each, 228 cycles to the IRQ (irq_verdict.inc). In cycle
; mode it would come after 2.
.segment "HEADER"
  .byte "NES", $1A, 1, 1, $50, $10, 0, 0, 0, 0, 0, 0, 0, 0

.macro ARM
  lda #$0E
  sta $F000         ; latch bits 0-3 (VRC4a: chip A0 = CPU A1, A1 = A2)
  lda #$0F
  sta $F002         ; latch bits 4-7
  lda #$02          ; E, scanline mode
  sta $F004
.endmacro
.macro ACK
  sta $F006
.endmacro
COUNT_LO = 20
COUNT_HI = 22
.include "irq_verdict.inc"
