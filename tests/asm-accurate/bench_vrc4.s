; The accurate-only bench's program (bench_program.inc) on VRC4 (23): a
; CHR bank written each frame and a scanline-mode IRQ armed for line 200,
; as a status bar's split would be.
.segment "HEADER"
  .byte "NES", $1A, 1, 1, $71, $10, 0, 0, 0, 0, 0, 0, 0, 0
.macro BOARD_INIT
.endmacro
.macro BOARD_FRAME
  lda frame
  and #1
  sta $B000
  lda #<(256 - 220)
  and #$0F
  sta $F000
  lda #>((256 - 220) << 4)
  sta $F001
  lda #$02             ; E, scanline mode
  sta $F002
.endmacro
.macro BOARD_IRQ
  sta $F003
.endmacro
.include "bench_program.inc"
