; The older sets' protocol in $F0 ($F8 left 0): passes, then stops for good.
.segment "HEADER"
  .byte "NES", $1A, 1, 1, $00, $00, 0, 0, 0, 0, 0, 0, 0, 0

.include "protocol.inc"

result = $F0

.segment "CODE"
reset:
  sei
  cld
  ldx #$FF
  txs
  lda #2
  sta result
  wait_frames 5
  lda #1
  sta result
  halt

nmi:
irq:
  rti

.segment "VECTORS"
  .word nmi, reset, irq
