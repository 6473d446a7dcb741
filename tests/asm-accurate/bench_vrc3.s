; The accurate-only bench's program (bench_program.inc) on VRC3 (73): the
; 16-bit IRQ armed each frame for some 25000 cycles later.
.segment "HEADER"
  .byte "NES", $1A, 1, 1, $91, $40, 0, 0, 0, 0, 0, 0, 0, 0
.macro BOARD_INIT
.endmacro
.macro BOARD_FRAME
  lda #$0
  sta $8000
  lda #$8
  sta $9000
  lda #$E
  sta $A000
  lda #$9
  sta $B000            ; latch $9E80: 25000 cycles to $FFFF
  lda #$02
  sta $C000
.endmacro
.macro BOARD_IRQ
  sta $D000
.endmacro
.include "bench_program.inc"
