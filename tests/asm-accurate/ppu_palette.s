; A palette write in the middle of the frame: the background is all tile 0
; (transparent, the backdrop shows) but for one row of tile 1 (red) at
; tile row 12, lines 96-103, where sprite 0 sits (x = 128). On its hit the
; program turns rendering off, writes the backdrop ($3F00) blue, points v
; back at nametable 0's tile row 13 and turns rendering on: above the
; write the backdrop is black ($0F), below it blue ($12).
.include "ppu_common.inc"

.segment "HEADER"
  .byte "NES", $1A, 1, 1, $00, $00, 0, 0, 0, 0, 0, 0, 0, 0

.segment "CODE"
reset:
  ldx #$FF
  txs
  jsr start
  lda #$20
  ldx #0
  jsr fill_nametable
  lda #$21                ; tile row 12: $2000 + 12 * 32 = $2180
  sta PPUADDR
  lda #$80
  sta PPUADDR
  lda #1
  ldx #32
@row:
  sta PPUDATA
  dex
  bne @row
  lda #128
  ldx #95
  jsr place_sprite0
frame:
  wait_vblank
  lda #$3F                ; the backdrop black again
  sta PPUADDR
  lda #$00
  sta PPUADDR
  lda #$0F
  sta PPUDATA
  lda #MASK_SHOW
  jsr show
  wait_hit
  lda #0
  sta PPUMASK
  lda #$3F
  sta PPUADDR
  lda #$00
  sta PPUADDR
  lda #$12
  sta PPUDATA
  lda #$21                ; tile row 13 ($21A0) for the lines below
  sta PPUADDR
  lda #$A0
  sta PPUADDR
  lda #MASK_SHOW
  sta PPUMASK
  jmp frame

nmi:
  rti

.segment "VECTORS"
  .word nmi, reset, irq
