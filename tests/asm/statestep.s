; Test cartridge for save states in the window: a plain backdrop whose colour
; is a step counter. Every frame in which joypad 1 holds A the counter steps
; once, up to $14; otherwise the picture stands still. So a snapshot taken
; before holding A shows a different, still picture when loaded back.
.segment "HEADER"
  .byte "NES", $1A, 1, 1, $00, $00, 0, 0, 0, 0, 0, 0, 0, 0

steps = $10
STEP_LIMIT = $14

.segment "CODE"
reset:
  cld
  ldx #$FF
  txs
  lda #0
  sta steps
  lda #$80          ; NMI on
  sta $2000
  lda #$0A          ; background on; the CHR page is blank, so only the backdrop shows
  sta $2001
forever:
  jmp forever

nmi:
  lda #1            ; restart joypad 1, read button A
  sta $4016
  lda #0
  sta $4016
  lda $4016
  and #1
  beq show
  lda steps
  cmp #STEP_LIMIT
  bcs show
  inc steps
show:
  lda $2002
  lda #$3F          ; backdrop colour = steps
  sta $2006
  lda #$00
  sta $2006
  lda steps
  sta $2007
  lda #0
  sta $2006
  sta $2006
  rti

irq:
  rti

.segment "VECTORS"
  .word nmi, reset, irq
