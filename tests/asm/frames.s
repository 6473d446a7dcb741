; Frame counter cartridge. $2001 = $20 makes every frame start print
; "Color for background : 1", so standard output counts the frames; the
; NMI sets the backdrop to one of eight distinct colours by the frame
; number, so each frame's picture differs from the one before.
.segment "HEADER"
  .byte "NES", $1A, 1, 1, $00, $00, 0, 0, 0, 0, 0, 0, 0, 0

count = $10

.segment "CODE"
reset:
  sei
  cld
  ldx #$FF
  txs
  lda #0
  sta count
  lda #$20
  sta $2001
  lda #$80          ; NMI at every vertical blank
  sta $2000
forever:
  jmp forever

nmi:
  pha
  inc count
  bit $2002
  lda #$3F
  sta $2006
  lda #$00
  sta $2006
  txa
  pha
  lda count
  and #7
  tax
  lda colours, x
  sta $2007
  pla
  tax
  pla
irq:
  rti

colours:
  .byte $01, $16, $2A, $30, $12, $27, $1A, $0F

.segment "VECTORS"
  .word nmi, reset, irq
