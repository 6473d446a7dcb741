; The accurate-only bench's reference: its program (bench_program.inc) on
; NROM, against which the boards' cartridges are measured.
.segment "HEADER"
  .byte "NES", $1A, 1, 1, $01, $00, 0, 0, 0, 0, 0, 0, 0, 0
.macro BOARD_INIT
.endmacro
.macro BOARD_FRAME
.endmacro
.macro BOARD_IRQ
.endmacro
.include "bench_program.inc"
