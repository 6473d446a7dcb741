; Test cartridge: a still checkered picture with the button masks of both
; joypads as two rows of eight boxes (lit = held, bit 0 leftmost).
; RAM $10 = pad 1 mask, $11 = pad 2 mask, $12 = frame counter.
.segment "HEADER"
  .byte "NES", $1A, 1, 1, $01, $00, 0, 0, 0, 0, 0, 0, 0, 0

pad1  = $10
pad2  = $11
frame = $12

.segment "CODE"
reset:
  sei
  cld
  ldx #$FF
  txs
  lda #0
  sta $2000
  sta $2001
@vb1:
  bit $2002
  bpl @vb1
  ldx #0
@clear:
  sta $00, x
  sta $0200, x
  inx
  bne @clear
@vb2:
  bit $2002
  bpl @vb2

  lda #$3F          ; palette
  sta $2006
  lda #$00
  sta $2006
  ldx #0
@pal:
  lda palette, x
  sta $2007
  inx
  cpx #32
  bne @pal

  lda #$20          ; nametable 0: checkers, attributes 0
  sta $2006
  lda #$00
  sta $2006
  ldy #4
  ldx #0
  lda #1
@fill:
  sta $2007
  inx
  bne @fill
  dey
  bne @fill
  lda #$23          ; attribute bytes back to 0
  sta $2006
  lda #$C0
  sta $2006
  ldx #64
  lda #0
@attr:
  sta $2007
  dex
  bne @attr

  lda #0
  sta $2005
  sta $2005
  lda #$80          ; NMI on, background from $0000
  sta $2000
  lda #$0A          ; background on
  sta $2001
forever:
  jmp forever

; Eight boxes at PPU address (A high, X low) for the mask in Y.
boxes:
  bit $2002
  sta $2006
  stx $2006
  tya
  ldx #8
@box:
  lsr a
  pha
  lda #3
  adc #0            ; carry = button bit: tile 4 lit, tile 3 dark
  sta $2007
  pla
  dex
  bne @box
  rts

nmi:
  pha
  txa
  pha
  tya
  pha
  lda #1
  sta $4016
  lda #0
  sta $4016
  ldx #8
@read:
  lda $4016
  lsr a
  ror pad1
  lda $4017
  lsr a
  ror pad2
  dex
  bne @read
  lda #$21
  ldx #$C8
  ldy pad1
  jsr boxes
  lda #$22
  ldx #$08
  ldy pad2
  jsr boxes
  lda #0
  sta $2005
  sta $2005
  lda #$80
  sta $2000
  inc frame
  pla
  tay
  pla
  tax
  pla
irq:
  rti

palette:
  .byte $0F, $11, $21, $30,  $0F, $16, $27, $30,  $0F, $1A, $2A, $30,  $0F, $12, $22, $30
  .byte $0F, $16, $27, $30,  $0F, $16, $27, $30,  $0F, $16, $27, $30,  $0F, $16, $27, $30

.segment "VECTORS"
  .word nmi, reset, irq

.segment "CHARS"
  .res 16, $00                                        ; tile 0: blank
  .byte $AA, $55, $AA, $55, $AA, $55, $AA, $55        ; tile 1: checkers, colours 1 and 2
  .byte $55, $AA, $55, $AA, $55, $AA, $55, $AA
  .res 16, $00                                        ; tile 2: blank
  .byte $FF, $81, $81, $81, $81, $81, $81, $FF        ; tile 3: dark box outline
  .byte $00, $00, $00, $00, $00, $00, $00, $00
  .byte $FF, $FF, $FF, $FF, $FF, $FF, $FF, $FF        ; tile 4: lit box, colour 3
  .byte $FF, $FF, $FF, $FF, $FF, $FF, $FF, $FF
