; Korvane demo cartridge: mapper 0, one 16 KB PRG page, one 8 KB CHR page,
; vertical mirroring.
;
; Fixed facts (tests and demo/README.md rely on them)
; ---------------------------------------------------
; RAM
;   $0010  pad 1 button mask read this frame: bit 0 A, 1 B, 2 Select,
;          3 Start, 4 Up, 5 Down, 6 Left, 7 Right
;   $0011  pad 2 button mask, same bits
;   $0012  frame counter, +1 at the end of every NMI
;   $0013  scroll paused (0 runs, 1 paused); Start toggles it
;   $0014  background palette set 0-3; Select steps it
;   $0015  horizontal scroll, low byte (written to $2005)
;   $0016  horizontal scroll, bit 8 (nametable bit 0 of $2000)
;   $0018, $0019  X of player 1, player 2 (left edge of the 16x16 sprite)
;   $001A, $001B  Y byte of player 1, player 2 (top line is Y + 1)
;   $0200-$02FF  sprite buffer copied by $4014 in every NMI
;
; Pads are read once per frame, in the NMI: 1 then 0 to $4016, then eight
; reads of $4016 and eight of $4017, bit 0 of each, first read = bit 0.
; Start and Select act on a new press of either pad.
;
; Sound: $4015 = $03 at start. A note starts only on a new press; the
; register values are written $4001/$4005 first and $4003/$4007 last:
;   pad 1 A  pulse 1  $4000=$9F $4001=$00 $4002=$FD $4003=$08
;            (duty bits 10 = 50%, constant volume 15, no sweep, period $0FD
;            ~440 Hz, length index 1 = 127 frames)
;   pad 1 B  pulse 1  $4000=$DF $4001=$00 $4002=$52 $4003=$09
;            (duty bits 11 = 25%, period $152 ~329 Hz, 127 frames)
;   pad 2 A  pulse 2  $4004=$5F $4005=$00 $4006=$1C $4007=$09
;            (duty bits 01 = 75%, period $11C ~392 Hz, 127 frames)
;   pad 2 B  pulse 2  $4004=$1F $4005=$8C $4006=$00 $4007=$31
;            (duty bits 00 = 87.5%, period $100 ~435 Hz, sweep on, period
;            grows by 1/16 per frame, length index 6 = 40 frames)
; A and B newly pressed in the same frame: A is written last and sounds.
;
; Picture
;   The scene between the still sky and the still button panel (lines 47
;   to 186) scrolls left one pixel per frame through both nametables unless
;   paused. The NMI sets scroll 0 for the sky, waits for sprite 0 (behind
;   the faint star at the foot of the sky, line 46) to meet the background
;   and sets the scene's scroll from line 47 on, then waits a fixed time and
;   sets scroll 0 again from line 187: that change lands in ten lines of
;   one colour (182-191), where a line more or less shows nothing. The
;   title, the legend, the labels and the mask boxes are background tiles;
;   only sprite 0 and the two players are sprites, so that no line ever
;   holds more than five (the console shows eight). Mask boxes: box k
;   (k = button bit 0-7) of pad 1 at X = 80 + 16k, lines 204-210; of pad 2
;   at the same X, lines 216-222. The pixel at (83 + 16k, 207) for pad 1
;   and (83 + 16k, 219) for pad 2 is colour 2 of background group 3 when
;   the button is held, colour 3 when it is not. A frame shows the masks
;   that $0010/$0011 held at the end of the NMI before it.
;   With no button held everything is a function of the frame number.

.importzp BG_BOX1T_OFF, BG_BOX1T_ON, BG_BOX1B_OFF, BG_BOX1B_ON, BG_BOX2_OFF, BG_BOX2_ON
.importzp SPR_MARK, SPR_PLAYER1, SPR_PLAYER2
.import scene_sky1, scene_sky2, scene_sky3, scene_title1, scene_title2
.import scene_hills1, scene_hills2, scene_hills3, scene_hills4
.import scene_grass, scene_dirt, scene_fade, scene_deep
.import scene_panel1, scene_panel2, scene_panel3, scene_panel4, scene_panel5

; Ports
PPUCTRL   = $2000
PPUMASK   = $2001
PPUSTATUS = $2002
PPUSCROLL = $2005
PPUADDR   = $2006
PPUDATA   = $2007
OAMDMA    = $4014
SNDCHAN   = $4015
JOY1      = $4016
JOY2      = $4017

CTRL_NMI  = $80         ; NMI at vertical blank
CTRL_SPR  = $08         ; 8x8 sprites from $1000, background from $0000
CTRL_INC32 = $04        ; $2007 steps 32 (down a column)
MASK_SHOW = $1E         ; background and sprites, left column too

BTN_A      = $01
BTN_B      = $02
BTN_SELECT = $04
BTN_START  = $08
BTN_UP     = $10
BTN_DOWN   = $20
BTN_LEFT   = $40
BTN_RIGHT  = $80

; Documented RAM
pad1      = $10
pad2      = $11
frame     = $12
paused    = $13
palset    = $14
scroll_lo = $15
scroll_hi = $16
px        = $18         ; [2]
py        = $1A         ; [2]
; Working RAM
face      = $1C         ; [2] $40 when facing left (sprite flip bit)
prev1     = $20
prev2     = $21
new1      = $22
new2      = $23
pal_dirty = $24
tmp       = $25
tmp2      = $26
ptr       = $28         ; [2]
col       = $2A         ; 0 or 32: scene column of the nametable being filled
oam       = $0200

; Sprite buffer layout (byte offsets)
OAM_PLAYER1 = 4         ; after sprite 0, the split marker
OAM_PLAYER2 = 20
OAM_STATIC  = 4         ; bytes filled from static_oam at start (sprite 0)

; The split marker: its one opaque pixel, behind the background, lies on
; the faint star at (1, 46), the start of the sky's last line but one; the
; scene's scroll is set from line 47 on.
MARK_Y    = 45
MARK_X    = 1
; From the start of the picture to about line 33, well before the hit,
; which the program then polls for; from the hit to line 187, in the
; middle of the ten lines of one colour at the foot of the ground
; (182-191). In turns of wait_lines, about a line each.
HIT_LINES   = 34
SPLIT_LINES = 137
; The mask boxes, background tiles: box k's column is 10 + 2k, and pad 1's
; box covers tile rows 25 and 26, pad 2's row 27 (written down the column).
BOX_COLUMN = $2000 + 25 * 32 + 10

SPEED     = 2
X_MAX     = 240         ; keeps the 16-pixel player left of column 256
Y_MIN     = 7           ; first drawn line is 8
Y_MAX     = 215         ; last drawn line is 231

; ---------------------------------------------------------------------------
.segment "HEADER"
  .byte "NES", $1A
  .byte 1               ; 16 KB PRG pages
  .byte 1               ; 8 KB CHR pages
  .byte $01             ; mapper 0, vertical mirroring
  .byte $00
  .res 8, 0

; ---------------------------------------------------------------------------
.segment "CODE"

reset:
  sei
  cld
  ldx #$FF
  txs
  inx
  stx PPUCTRL
  stx PPUMASK
  stx SNDCHAN
  lda #$40              ; no frame interrupt
  sta JOY2

  bit PPUSTATUS
@vblank1:
  bit PPUSTATUS
  bpl @vblank1

  txa
@clear:
  sta $0000,x
  sta $0100,x
  sta $0300,x
  sta $0400,x
  sta $0500,x
  sta $0600,x
  sta $0700,x
  inx
  bne @clear
  lda #$FF              ; every sprite below the picture
@hide:
  sta oam,x
  inx
  bne @hide

@vblank2:
  bit PPUSTATUS
  bpl @vblank2

  ; Rendering is off: video memory can be written freely.
  jsr load_palette
  jsr fill_nametables

  ldx #0
@static:
  lda static_oam,x
  sta oam,x
  inx
  cpx #OAM_STATIC
  bne @static
  lda #48
  sta px
  lda #192
  sta px+1
  lda #111
  sta py
  sta py+1
  lda #$40              ; player 2 starts facing player 1
  sta face+1
  jsr build_oam

  lda #$03
  sta SNDCHAN

@vblank3:
  bit PPUSTATUS
  bpl @vblank3
  lda #>oam
  sta OAMDMA
  jsr set_still_scroll  ; also turns the NMI on
  lda #MASK_SHOW
  sta PPUMASK

idle:
  jmp idle

; ---------------------------------------------------------------------------
; Frame work. Video memory first, while the vertical blank lasts; then RAM
; and the sound registers, then the two scroll changes down the picture.
nmi:
  pha
  txa
  pha
  tya
  pha

  jsr read_pads
  jsr take_presses
  lda #>oam
  sta OAMDMA
  jsr draw_boxes
  lda pal_dirty
  beq :+
  jsr load_bg_palette
  lda #0
  sta pal_dirty
: jsr set_still_scroll

  jsr play_notes
  jsr move_players
  jsr build_oam
  jsr split_scroll

  lda paused
  bne :+
  inc scroll_lo
  bne :+
  lda scroll_hi
  eor #1
  sta scroll_hi
: inc frame

  pla
  tay
  pla
  tax
  pla
irq:
  rti

read_pads:
  lda pad1
  sta prev1
  lda pad2
  sta prev2
  lda #1
  sta JOY1
  lda #0
  sta JOY1
  ldx #8
: lda JOY1
  lsr a
  ror pad1
  dex
  bne :-
  ldx #8
: lda JOY2
  lsr a
  ror pad2
  dex
  bne :-
  rts

; new1/new2 = buttons pressed this frame but not the one before; Start and
; Select of either pad act on them.
take_presses:
  lda prev1
  eor #$FF
  and pad1
  sta new1
  lda prev2
  eor #$FF
  and pad2
  sta new2
  ora new1
  sta tmp
  and #BTN_START
  beq :+
  lda paused
  eor #1
  sta paused
: lda tmp
  and #BTN_SELECT
  beq :+
  lda palset
  clc
  adc #1
  and #3
  sta palset
  lda #1
  sta pal_dirty
: rts

; The mask boxes into the left nametable, one column per button: pad 1's
; two tiles (rows 25, 26), then pad 2's (row 27).
draw_boxes:
  lda #CTRL_NMI | CTRL_SPR | CTRL_INC32
  sta PPUCTRL
  lda pad1
  sta tmp
  lda pad2
  sta tmp2
  ldx #0
  bit PPUSTATUS
@column:
  lda #>BOX_COLUMN
  sta PPUADDR
  txa
  asl a
  adc #<BOX_COLUMN      ; carry clear: X < 8
  sta PPUADDR
  lsr tmp
  lda #BG_BOX1T_OFF
  bcc :+
  lda #BG_BOX1T_ON
: sta PPUDATA
  lda #BG_BOX1B_OFF
  bcc :+
  lda #BG_BOX1B_ON
: sta PPUDATA
  lsr tmp2
  lda #BG_BOX2_OFF
  bcc :+
  lda #BG_BOX2_ON
: sta PPUDATA
  inx
  cpx #8
  bne @column
  lda #CTRL_NMI | CTRL_SPR  ; $2007 steps 1 again, for the palette
  sta PPUCTRL
  rts

; Scroll 0 in the left nametable, for the sky and the panel. The
; nametable bit must follow every $2006 write: those change it.
set_still_scroll:
  lda #CTRL_NMI | CTRL_SPR
  sta PPUCTRL
  bit PPUSTATUS         ; next $2005 write is the horizontal scroll
  lda #0
  sta PPUSCROLL
  sta PPUSCROLL
  rts

; The scene's scroll from the line after sprite 0's hit, the panel's from
; line 187. The hit of the previous frame lasts until the picture starts;
; the first loop waits for that, then the wait runs without reading $2002
; up to about line 33, so that only the last lines before the hit are
; polled. Only the horizontal scroll and the nametable bit change: they
; take effect from the next line.
split_scroll:
: bit PPUSTATUS
  bvs :-
  ldy #HIT_LINES
  jsr wait_lines
  lda scroll_hi
  and #1
  ora #CTRL_NMI | CTRL_SPR
  tax
  lda scroll_lo
: bit PPUSTATUS
  bvc :-
  sta PPUSCROLL
  stx PPUCTRL
  ldy #SPLIT_LINES
  jsr wait_lines
  bit PPUSTATUS
  sty PPUSCROLL         ; Y = 0
  lda #CTRL_NMI | CTRL_SPR
  sta PPUCTRL
  rts

; Y turns of a 116-cycle loop (about a line each); returns with Y = 0.
wait_lines:
  ldx #22
: dex
  bne :-
  dey
  bne wait_lines
  rts

; ---------------------------------------------------------------------------
; Sound

play_notes:
  lda new1
  and #BTN_B
  beq :+
  ldx #note_p1b - notes
  ldy #0
  jsr play_note
: lda new1
  and #BTN_A
  beq :+
  ldx #note_p1a - notes
  ldy #0
  jsr play_note
: lda new2
  and #BTN_B
  beq :+
  ldx #note_p2b - notes
  ldy #4
  jsr play_note
: lda new2
  and #BTN_A
  beq :+
  ldx #note_p2a - notes
  ldy #4
  jsr play_note
: rts

; X = offset of the note in `notes`, Y = 0 for pulse 1, 4 for pulse 2.
; The sweep register goes first (it restarts the swept period), the
; length/period-high register last (it starts the note).
play_note:
  lda notes+1,x
  sta $4001,y
  lda notes+0,x
  sta $4000,y
  lda notes+2,x
  sta $4002,y
  lda notes+3,x
  sta $4003,y
  rts

; ---------------------------------------------------------------------------
; Players

move_players:
  ldx #0
  lda pad1
  jsr move_player
  ldx #1
  lda pad2
move_player:
  sta tmp
  and #BTN_UP
  beq @down
  lda py,x
  sec
  sbc #SPEED
  cmp #Y_MIN
  bcs :+
  lda #Y_MIN
: sta py,x
@down:
  lda tmp
  and #BTN_DOWN
  beq @left
  lda py,x
  clc
  adc #SPEED
  cmp #Y_MAX + 1
  bcc :+
  lda #Y_MAX
: sta py,x
@left:
  lda tmp
  and #BTN_LEFT
  beq @right
  lda #$40
  sta face,x
  lda px,x
  sec
  sbc #SPEED
  bcs :+
  lda #0
: sta px,x
@right:
  lda tmp
  and #BTN_RIGHT
  beq @done
  lda #0
  sta face,x
  lda px,x
  clc
  adc #SPEED
  cmp #X_MAX + 1
  bcc :+
  lda #X_MAX
: sta px,x
@done:
  rts

; ---------------------------------------------------------------------------
; Sprites that change: the two players.

build_oam:
  ldx #0
  ldy #OAM_PLAYER1
  jsr build_player
  ldx #1
  ldy #OAM_PLAYER2

; X = player, Y = its sprite offset. Four sprites TL, TR, BL, BR; facing
; left swaps the columns and flips each tile.
build_player:
  lda py,x
  sta oam+0,y
  sta oam+4,y
  clc
  adc #8
  sta oam+8,y
  sta oam+12,y
  lda px,x
  sta oam+3,y
  sta oam+11,y
  clc
  adc #8
  sta oam+7,y
  sta oam+15,y
  txa
  clc
  adc #1                ; sprite palette 1 or 2
  ora face,x
  sta oam+2,y
  sta oam+6,y
  sta oam+10,y
  sta oam+14,y
  lda player_tiles,x
  sta tmp
  lda face,x
  bne @flipped
  lda tmp
  sta oam+1,y
  clc
  adc #1
  sta oam+5,y
  adc #1
  sta oam+9,y
  adc #1
  sta oam+13,y
  rts
@flipped:
  lda tmp
  sta oam+5,y
  clc
  adc #1
  sta oam+1,y
  adc #1
  sta oam+13,y
  adc #1
  sta oam+9,y
  rts

; ---------------------------------------------------------------------------
; Video memory

; All 32 palette entries. $3F10 is the same entry as $3F00, so it gets the
; backdrop of the set too.
load_palette:
  jsr load_bg_palette
  ldx palset
  lda palette_index,x
  tax
  lda bg_palettes,x
  sta PPUDATA
  ldx #1
: lda sprite_palette,x
  sta PPUDATA
  inx
  cpx #16
  bne :-
  rts

load_bg_palette:
  bit PPUSTATUS
  lda #$3F
  sta PPUADDR
  lda #$00
  sta PPUADDR
  ldx palset
  lda palette_index,x
  tax
  ldy #16
: lda bg_palettes,x
  sta PPUDATA
  inx
  dey
  bne :-
  rts

; Both nametables: the left 32 columns of every scene row go to $2000,
; the right 32 to $2400.
fill_nametables:
  lda #0
  sta col
  lda #$20
@table:
  bit PPUSTATUS
  sta PPUADDR
  lda #0
  sta PPUADDR
  ldx #0
@row:
  lda scene_lo,x
  sta ptr
  lda scene_hi,x
  sta ptr+1
  ora ptr
  bne @data
  ldy #32
: sta PPUDATA           ; A = 0, the blank tile
  dey
  bne :-
  beq @next
@data:
  ldy col
  lda #32
  sta tmp
: lda (ptr),y
  sta PPUDATA
  iny
  dec tmp
  bne :-
@next:
  inx
  cpx #30
  bne @row
  ldx #0
@attr:
  lda attributes,x
  ldy #8
: sta PPUDATA
  dey
  bne :-
  inx
  cpx #8
  bne @attr
  lda col
  bne @done
  lda #32
  sta col
  lda #$24
  bne @table
@done:
  rts

; ---------------------------------------------------------------------------
.segment "RODATA"

notes:
note_p1a: .byte $9F, $00, $FD, $08
note_p1b: .byte $DF, $00, $52, $09
note_p2a: .byte $5F, $00, $1C, $09
note_p2b: .byte $1F, $8C, $00, $31

player_tiles: .byte SPR_PLAYER1, SPR_PLAYER2

; Background palette sets: backdrop, then colours 1-3 of groups 0-3.
; Group 0 sky and text, 1 hills, 2 ground, 3 the title, the highlighted
; text and the panel (its colour 3 is the deep ground's).
palette_index: .byte 0, 16, 32, 48
bg_palettes:
  .byte $0C, $30, $38, $00,  $0C, $12, $31, $02,  $0C, $1A, $07, $0F,  $0C, $28, $16, $0F ; night
  .byte $03, $30, $38, $26,  $03, $15, $36, $05,  $03, $19, $08, $0F,  $03, $38, $26, $0F ; dusk
  .byte $21, $0F, $30, $31,  $21, $10, $30, $00,  $21, $2A, $17, $07,  $21, $16, $27, $07 ; day
  .byte $0F, $2A, $3A, $1A,  $0F, $1A, $2A, $0A,  $0F, $2A, $1A, $0A,  $0F, $3A, $2A, $0A ; green
; Sprite groups: 0 the split marker (never seen), 1 player 1, 2 player 2,
; 3 unused. Entry 0 is the backdrop and is not taken from here.
sprite_palette:
  .byte $00, $30, $30, $30,  $00, $01, $2C, $30,  $00, $06, $28, $30,  $00, $30, $10, $00

; Text rows, 64 columns like the scene rows.
text_banner: .byte "  * KORVANE DEMO CARTRIDGE *   HOLD A BUTTON TO LIGHT ITS BOX   "
text_pad1:   .byte "  PLAYER 1   MOVE <W >C ^S vX   A O  B I   SELECT K  START L    "
text_pad2:   .byte "  PLAYER 2   KEYPAD <4 >6 ^8 v5   A 7  B 9   SELECT 1  START 2  "
text_keys:   .byte "  Q QUIT   SHIFT+F1 SAVE   F1 LOAD   (F1 TO F9: SLOTS 1 TO 9)   "
text_use:    .byte "  A B PLAY NOTES  *  START PAUSES  *  SELECT CHANGES COLOURS    "

; The 30 tile rows of both nametables; 0 is a blank row.
.define SCENE_ROWS 0, scene_sky1, scene_title1, scene_title2, scene_sky2, scene_sky3, text_banner, 0, text_pad1, 0, text_pad2, 0, text_keys, 0, text_use, 0, scene_hills1, scene_hills2, scene_hills3, scene_hills4, scene_grass, scene_dirt, scene_fade, scene_deep, scene_panel1, scene_panel2, scene_panel3, scene_panel4, scene_panel5, scene_panel5
scene_lo: .lobytes SCENE_ROWS
scene_hi: .hibytes SCENE_ROWS

; One attribute byte per attribute row (4 tile rows): group of the upper
; 16-pixel band times $05 plus group of the lower band times $50, the same
; across the row.
attributes:
  .byte 0 * $05 + 3 * $50     ; rows 0-3   sky, title
  .byte 0 * $05 + 3 * $50     ; rows 4-7   sky, banner
  .byte 0 * $05 + 0 * $50     ; rows 8-11  help
  .byte 0 * $05 + 3 * $50     ; rows 12-15 help, highlighted line
  .byte 1 * $05 + 1 * $50     ; rows 16-19 hills
  .byte 2 * $05 + 2 * $50     ; rows 20-23 grass, dirt, deep ground
  .byte 3 * $05 + 3 * $50     ; rows 24-27 panel
  .byte 3 * $05 + 3 * $50     ; rows 28-29

; Sprites that keep their place: Y, tile, attributes, X.
static_oam:
  .byte MARK_Y, SPR_MARK, $20, MARK_X           ; behind the background
.assert * - static_oam = OAM_STATIC, error, "static sprite table size"

; ---------------------------------------------------------------------------
.segment "VECTORS"
  .word nmi, reset, irq
