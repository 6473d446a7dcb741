; A split by $2006 in the middle of a line: nametable 0 is all tile 1
; (red), nametable 1 ($2400) all tile 2 (green). Each frame starts on
; nametable 0; when sprite 0's hit comes (its top row, line SPLIT_LINE, at
; x = 64) the program writes $2400 to $2006, so the rest of that line, a
; couple of tiles on, and every line below come from nametable 1. Line
; SPLIT_LINE is red on the left and green on the right.
SPLIT_LINE = 100

.include "ppu_common.inc"

.segment "HEADER"
  .byte "NES", $1A, 1, 1, $01, $00, 0, 0, 0, 0, 0, 0, 0, 0   ; vertical mirroring

.segment "CODE"
reset:
  ldx #$FF
  txs
  jsr start
  lda #$20
  ldx #1
  jsr fill_nametable
  lda #$24
  ldx #2
  jsr fill_nametable
  lda #64
  ldx #SPLIT_LINE - 1
  jsr place_sprite0
frame:
  wait_vblank
  lda #MASK_SHOW
  jsr show
  wait_hit
  lda #$24
  sta PPUADDR
  lda #$00
  sta PPUADDR
  jmp frame

nmi:
  rti

.segment "VECTORS"
  .word nmi, reset, irq
