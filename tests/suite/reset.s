; The $6000 protocol's reset request, twice: after each request the NMI
; counts the frames until the reset button comes; the program passes once it
; has seen two presses, each at least 6 frames (100 ms) after its request,
; and fails with 2 if one came sooner. Its count and a mark that tells a
; reset from power-on live in the cartridge RAM, which a reset keeps.
.segment "HEADER"
  .byte "NES", $1A, 1, 1, $00, $00, 0, 0, 0, 0, 0, 0, 0, 0

.include "protocol.inc"

presses = $6100         ; resets seen
mark    = $6101         ; $5A $A5 once powered on
waited  = $6103         ; frames since the last request
MIN_WAIT = 6
PRESSES  = 2

.segment "CODE"
reset:
  sei
  cld
  ldx #$FF
  txs
  lda #0
  sta PPUCTRL
  lda mark
  cmp #$5A
  bne power_on
  lda mark+1
  cmp #$A5
  bne power_on
  lda waited            ; a press: long enough after the request?
  cmp #MIN_WAIT
  bcc too_soon
  inc presses
  jmp start
power_on:
  lda #$5A
  sta mark
  lda #$A5
  sta mark+1
  lda #0
  sta presses
start:
  lda #RUNNING
  sta STATUS
  signature
  lda presses
  cmp #PRESSES
  beq passed
  puts asking
  wait_frames 3         ; the picture chip takes no $2000 write until a frame after a reset
  lda #0
  sta waited
  lda #WANT_RESET
  sta STATUS
  lda #$80              ; NMI on: it counts the frames
  sta PPUCTRL
wait:
  jmp wait

passed:
  puts passed_text
  lda #0
  sta STATUS
  beq wait
too_soon:
  signature
  puts soon_text
  lda #2
  sta STATUS
  bne wait

nmi:
  inc waited
  bne :+
  dec waited            ; stays at 255
: rti
irq:
  rti

asking:      .byte "reset", $0A, $0A, "press reset", $0A, 0
passed_text: .byte "reset", $0A, $0A, "Passed after two resets", $0A, 0
soon_text:   .byte "reset", $0A, $0A, "Reset pressed too soon", $0A, $0A, "Failed #2", $0A, 0

.segment "VECTORS"
  .word nmi, reset, irq
