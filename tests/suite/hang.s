; The $6000 protocol: says it is running, then never ends.
.segment "HEADER"
  .byte "NES", $1A, 1, 1, $00, $00, 0, 0, 0, 0, 0, 0, 0, 0

.include "protocol.inc"

.segment "CODE"
reset:
  sei
  cld
  ldx #$FF
  txs
  lda #RUNNING
  sta STATUS
  signature
  puts running
forever:
  jmp forever

nmi:
irq:
  rti

running: .byte "hang", $0A, $0A, "running for ever", $0A, 0

.segment "VECTORS"
  .word nmi, reset, irq
