; VRC3 (board 73) IRQ, 8-bit mode: latch $12C0, of which only the low
; byte counts: 64 cycles to the IRQ (16 bits would take some 60000)
; (irq_verdict.inc).
.segment "HEADER"
  .byte "NES", $1A, 1, 1, $90, $40, 0, 0, 0, 0, 0, 0, 0, 0

.macro ARM
  lda #$00
  sta $8000         ; latch bits 0-3
  lda #$0C
  sta $9000         ; 4-7
  lda #$02
  sta $A000         ; 8-11
  lda #$01
  sta $B000         ; 12-15
  lda #$06          ; M (8-bit), E
  sta $C000
.endmacro
.macro ACK
  sta $D000
.endmacro
COUNT_LO = 5
COUNT_HI = 7
.include "irq_verdict.inc"
