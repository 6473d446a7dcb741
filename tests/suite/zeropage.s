; The older sets' protocol in $F8: steps 2 and 3 run, step 4 fails; the
; program then stops for good.
.segment "HEADER"
  .byte "NES", $1A, 1, 1, $00, $00, 0, 0, 0, 0, 0, 0, 0, 0

.include "protocol.inc"

result = $F8

.segment "CODE"
reset:
  sei
  cld
  ldx #$FF
  txs
  lda #2
  sta result
  wait_frames 5
  inc result
  wait_frames 5
  inc result
  wait_frames 5
  halt

nmi:
irq:
  rti

.segment "VECTORS"
  .word nmi, reset, irq
