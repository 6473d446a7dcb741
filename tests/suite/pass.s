; The $6000 protocol: runs for a few frames, then passes.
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
  wait_frames 20
  puts passed
  lda #0
  sta STATUS
forever:
  jmp forever

nmi:
irq:
  rti

running: .byte "pass", $0A, $0A, "running", $0A, 0
passed:  .byte "pass", $0A, $0A, "Passed", $0A, 0

.segment "VECTORS"
  .word nmi, reset, irq
