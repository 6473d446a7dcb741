; Shows what the CPU reads at a few addresses, for the cheat tests: each
; vertical blank it writes to $6000-$6004
;   $6000  the ROM byte at $C000 (data read)          $11
;   $6001  the operand of the LDA # at $C005, at $C006 $22
;   $6002  X after LDX #0 and the INX at $C004          $01
;   $6003  RAM $0010 after $44 was written there       $44
;   $6004  the ROM byte at $C001                       $55
; and the backdrop shows $6000's colour ($11 blue). Between blanks it runs
; a counting loop over ROM and RAM (one the loop shortcuts take) in the
; same page as the bytes above.
.segment "HEADER"
  .byte "NES", $1A, 1, 1, $00, $00, 0, 0, 0, 0, 0, 0, 0, 0

.segment "CODE"
romval:  .byte $11        ; $C000
romval2: .byte $55        ; $C001
sites:
  ldx #$00                ; $C002
  inx                     ; $C004
  lda #$22                ; $C005, operand at $C006
  rts

reset:
  sei
  cld
  ldx #$FF
  txs
  bit $2002         ; two vertical blanks: the PPU takes no $2000 write before
wait1:
  bit $2002
  bpl wait1
wait2:
  bit $2002
  bpl wait2
  lda #$80          ; NMI at every vertical blank
  sta $2000
main:
  ldx #0
count:
  lda romval
  clc
  adc $0300
  sta $0300
  inx
  bne count
  jmp main

nmi:
  pha
  txa
  pha
  lda romval
  sta $6000
  jsr sites
  sta $6001
  stx $6002
  lda #$44
  sta $10
  lda $10
  sta $6003
  lda romval2
  sta $6004
  bit $2002
  lda #$3F
  sta $2006
  lda #$00
  sta $2006
  lda $6000
  and #$3F
  sta $2007
  lda #$00          ; the address off the palette, which shows it otherwise
  sta $2006
  sta $2006
  pla
  tax
  pla
irq:
  rti

.segment "VECTORS"
  .word nmi, reset, irq
