; Sound test cartridge: a steady note on pulse 1 for 120 frames, then a
; lower one on pulse 2 alone for 120 frames, then silence.
; Both notes: duty 50%, hold bit set, constant volume 15, sweep off.
; Pitch: 111734 / (period + 1) Hz.
; $2001 = $20 makes the machine report a background colour at every frame
; start, which lets a test count frames from standard output.

PERIOD1 = 253          ; 439.9 Hz
PERIOD2 = 380          ; 293.3 Hz
PULSE_CTRL = $BF       ; duty 2, hold, constant volume, volume 15

.segment "HEADER"
  .byte "NES", $1A, 1, 1, $00, $00
  .byte 0, 0, 0, 0, 0, 0, 0, 0

.segment "ZEROPAGE"
frames: .res 1

.segment "CODE"
reset:
  sei
  cld
  ldx #$FF
  txs
  lda #0
  sta frames
  lda #$20
  sta $2001

  lda #$01             ; pulse 1 only
  sta $4015
  lda #PULSE_CTRL
  sta $4000
  lda #$00
  sta $4001
  lda #<PERIOD1
  sta $4002
  lda #>PERIOD1        ; length index 0
  sta $4003

  lda #$80             ; NMI at every vertical blank
  sta $2000

  lda #120
  jsr wait_frames

  lda #PULSE_CTRL
  sta $4004
  lda #$00
  sta $4005
  lda #<PERIOD2
  sta $4006
  lda #>PERIOD2
  sta $4007
  lda #$02             ; pulse 2 only
  sta $4015

  lda #240
  jsr wait_frames

  lda #$00             ; everything off
  sta $4015
forever:
  jmp forever

; Returns once the frame counter has reached A.
wait_frames:
  cmp frames
  beq :+
  bcs wait_frames
: rts

nmi:
  inc frames
  rti

irq:
  rti

.segment "VECTORS"
  .word nmi, reset, irq

.segment "CHARS"
  .res 8192, 0
