; Battery cartridge (header byte 6 bit 1) that counts its runs in save
; RAM: each reset adds one to $6000, so a run started from the battery
; file the last run left shows one more. The backdrop shows the count's
; low three bits.
.segment "HEADER"
  .byte "NES", $1A, 1, 1, $02, $00, 0, 0, 0, 0, 0, 0, 0, 0

runs = $6000

.segment "CODE"
reset:
  sei
  cld
  ldx #$FF
  txs
  inc runs
  lda #$80          ; NMI at every vertical blank
  sta $2000
forever:
  jmp forever

nmi:
  pha
  bit $2002
  lda #$3F
  sta $2006
  lda #$00
  sta $2006
  lda runs
  and #7
  sta $2007
  pla
irq:
  rti

.segment "VECTORS"
  .word nmi, reset, irq
