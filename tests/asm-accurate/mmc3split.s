; MMC3 split: the whole screen shows tile 1, from CHR bank 0 above the
; split (solid colour 1, red) and from CHR bank 4 below it (solid colour 3,
; blue). The scanline counter's IRQ at the end of line SPLIT_LINE - 1
; switches R0 ($0000-$07FF) from bank 0 to bank 4; the NMI puts bank 0
; back and rearms the counter. Background at $0000, sprites at $1000, so
; A12 rises once per line at the sprite fetches.
SPLIT_LINE = 120

.segment "HEADER"
  .byte "NES", $1A, 2, 2, $40, $00, 0, 0, 0, 0, 0, 0, 0, 0

PPUCTRL   = $2000
PPUMASK   = $2001
PPUSTATUS = $2002
OAMADDR   = $2003
OAMDMA    = $4014
PPUSCROLL = $2005
PPUADDR   = $2006
PPUDATA   = $2007
APU_DMC   = $4010
APU_FRAME = $4017
APU_NO_FRAME_IRQ = $40
BANK_SEL  = $8000
BANK_DATA = $8001
MIRRORING = $A000
IRQ_LATCH = $C000
IRQ_RELOAD = $C001
IRQ_OFF   = $E000
IRQ_ON    = $E001

CTRL_NMI_SPR1000 = $88  ; NMI on, sprites at $1000, background at $0000
MASK_SHOW = $1E         ; background and sprites, left column too

.segment "CODE"
reset:
  sei
  cld
  ldx #$FF
  txs
  lda #APU_NO_FRAME_IRQ  ; the APU's frame IRQ would share the line
  sta APU_FRAME
  lda #0
  sta APU_DMC             ; nor the sample channel's
  sta PPUCTRL
  sta PPUMASK
  sta IRQ_OFF
@vb1:
  bit PPUSTATUS
  bpl @vb1
  lda #$FF          ; page 2: hidden sprites for the OAM DMA
  ldx #0
@oam:
  sta $0200, x
  inx
  bne @oam
@vb2:
  bit PPUSTATUS
  bpl @vb2

  ldx #0            ; R0-R7: CHR 0, 2 ($0000), 8-11 ($1000); PRG 0, 1
@banks:
  stx BANK_SEL
  lda bank_init, x
  sta BANK_DATA
  inx
  cpx #8
  bne @banks
  lda #1
  sta MIRRORING

  lda #$3F          ; palette
  sta PPUADDR
  lda #$00
  sta PPUADDR
  ldx #0
@pal:
  lda palette, x
  sta PPUDATA
  inx
  cpx #32
  bne @pal

  lda #$20          ; nametable 0: tile 1 everywhere, attributes 0
  sta PPUADDR
  lda #$00
  sta PPUADDR
  ldy #4
  ldx #0
@fill:
  lda #1
  cpy #1            ; the last 64 bytes are the attributes
  bne @tile
  cpx #$C0
  bcc @tile
  lda #0
@tile:
  sta PPUDATA
  inx
  bne @fill
  dey
  bne @fill

  lda #0
  sta OAMADDR
  lda #2
  sta OAMDMA
  bit PPUSTATUS
  lda #0
  sta PPUSCROLL
  sta PPUSCROLL
  lda #CTRL_NMI_SPR1000
  sta PPUCTRL
  cli
@forever:
  jmp @forever

nmi:
  pha
  lda #2
  sta OAMDMA
  lda #MASK_SHOW
  sta PPUMASK
  bit PPUSTATUS
  lda #0
  sta PPUSCROLL
  sta PPUSCROLL
  lda #CTRL_NMI_SPR1000
  sta PPUCTRL
  lda #0            ; R0 back to bank 0 for the top
  sta BANK_SEL
  sta BANK_DATA
  lda #SPLIT_LINE
  sta IRQ_LATCH
  sta IRQ_RELOAD
  sta IRQ_ON
  pla
  rti

irq:
  pha
  sta IRQ_OFF       ; acknowledge (and stop until the next NMI)
  lda #0
  sta BANK_SEL
  lda #4
  sta BANK_DATA
  pla
  rti

.segment "RODATA"
bank_init:
  .byte 0, 2, 8, 9, 10, 11, 0, 1
palette:
  .byte $0F, $16, $1A, $12, $0F, $16, $1A, $12, $0F, $16, $1A, $12, $0F, $16, $1A, $12
  .byte $0F, $16, $1A, $12, $0F, $16, $1A, $12, $0F, $16, $1A, $12, $0F, $16, $1A, $12

.segment "VECTORS"
  .word nmi, reset, irq

.segment "CHARS"
  ; bank 0 (CHR $0000): tile 1 in colour 1
  .res 16, $00
  .res 8, $FF
  .res 8, $00
  .res $1000 - 32, $00
  ; bank 4 (CHR $1000): tile 1 in colour 3
  .res 16, $00
  .res 8, $FF
  .res 8, $FF
  .res $1000 - 32, $00
  ; banks 8-15: blank (the sprites' table)
  .res $2000, $00
