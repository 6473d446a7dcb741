; Only a picture: a blue backdrop, then a JMP to itself that the NMI keeps
; coming back to. $F0 holds $80, so a stopped program's zero-page result
; would read as a failure: it is not stopped, and has no verdict but its
; picture.
.segment "HEADER"
  .byte "NES", $1A, 1, 1, $00, $00, 0, 0, 0, 0, 0, 0, 0, 0

.include "protocol.inc"

.segment "CODE"
reset:
  sei
  cld
  ldx #$FF
  txs
  lda #$80
  sta $F0
  wait_frames 2
  lda #$3F              ; backdrop: blue
  sta PPUADDR
  lda #$00
  sta PPUADDR
  lda #$12
  sta PPUDATA
  lda #$0A              ; background on (blank patterns: the backdrop shows)
  sta PPUMASK
  lda #$80              ; NMI on
  sta PPUCTRL
forever:
  jmp forever

nmi:
irq:
  rti

.segment "VECTORS"
  .word nmi, reset, irq
