; The $6000 protocol: fails with result 3 and a message of two lines.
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
  wait_frames 10
  puts failed
  lda #3
  sta STATUS
forever:
  jmp forever

nmi:
irq:
  rti

failed: .byte "fail", $0A, $0A, "Flags <wrong> & lost", $0A, $0A, "Failed #3", $0A, 0

.segment "VECTORS"
  .word nmi, reset, irq
