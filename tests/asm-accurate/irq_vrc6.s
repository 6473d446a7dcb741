; VRC6 (board 24) IRQ in cycle mode: latch $80, 128 cycles to the IRQ
; (irq_verdict.inc).
.segment "HEADER"
  .byte "NES", $1A, 1, 1, $80, $10, 0, 0, 0, 0, 0, 0, 0, 0

.macro ARM
  lda #$80
  sta $B003         ; PRG RAM on (for the verdict), vertical
  sta $F000         ; latch
  lda #$06          ; M (cycle mode), E
  sta $F001
.endmacro
.macro ACK
  sta $F002
.endmacro
COUNT_LO = 11
COUNT_HI = 13
.include "irq_verdict.inc"
