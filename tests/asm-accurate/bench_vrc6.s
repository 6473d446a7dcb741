; The accurate-only bench's program (bench_program.inc) on VRC6 (24) with
; its three channels playing.
.segment "HEADER"
  .byte "NES", $1A, 1, 1, $81, $10, 0, 0, 0, 0, 0, 0, 0, 0
VRC6_SOUND = 1
.include "bench_vrc6_sound.inc"
.include "bench_program.inc"
