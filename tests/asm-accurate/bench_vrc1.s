; The accurate-only bench's program (bench_program.inc) on VRC1 (75): a
; CHR bank written each frame.
.segment "HEADER"
  .byte "NES", $1A, 1, 1, $B1, $40, 0, 0, 0, 0, 0, 0, 0, 0
.macro BOARD_INIT
.endmacro
.macro BOARD_FRAME
  lda frame
  and #1
  sta $F000
.endmacro
.macro BOARD_IRQ
.endmacro
.include "bench_program.inc"
