; bench_vrc6.s with the chip silent: the sound chip's cost is the
; difference.
.segment "HEADER"
  .byte "NES", $1A, 1, 1, $81, $10, 0, 0, 0, 0, 0, 0, 0, 0
VRC6_SOUND = 0
.include "bench_vrc6_sound.inc"
.include "bench_program.inc"
