; Mapper-2 cartridge of one PRG page whose first act is a bank switch past
; the cartridge (page 1): the machine reports it and, in the window
; program, waits for a character on standard input. Only then does it set
; $2001 = $20, which makes every frame start print "Color for background".
.segment "HEADER"
  .byte "NES", $1A, 1, 1, $20, $00, 0, 0, 0, 0, 0, 0, 0, 0

.segment "CODE"
reset:
  sei
  cld
  ldx #$FF
  txs
  lda #1
  sta $8000
  lda #$20
  sta $2001
forever:
  jmp forever

nmi:
irq:
  rti

.segment "VECTORS"
  .word nmi, reset, irq
