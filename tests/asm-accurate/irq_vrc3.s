; VRC3 (board 73) IRQ, 16-bit: latch $FF00, 256 cycles to the IRQ
; (irq_verdict.inc).
.segment "HEADER"
  .byte "NES", $1A, 1, 1, $90, $40, 0, 0, 0, 0, 0, 0, 0, 0

.macro ARM
  lda #$00
  sta $8000         ; latch bits 0-3
  sta $9000         ; 4-7
  lda #$0F
  sta $A000         ; 8-11
  sta $B000         ; 12-15
  lda #$02          ; E, 16-bit
  sta $C000
.endmacro
.macro ACK
  sta $D000
.endmacro
COUNT_LO = 23
COUNT_HI = 25
.include "irq_verdict.inc"
