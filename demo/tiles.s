; Korvane demo: pattern tables and the scenery rows drawn with them.
;
; Pattern data is written as pictures: one string per pixel row, bit 7 (the
; leftmost pixel) first. In 4-colour tiles the characters '.', '1', '2' and
; '3' are pixel values 0-3; in font glyphs '#' is pixel value 1 and '.' is 0,
; or 3 in the panel's glyphs (PANEL), which stand on a solid colour 3.
;
; Background table ($0000): $00 blank, $20-$7F the font (ASCII codes, with
; '<' '>' '^' 'v' drawn as arrows), $80 up the scenery tiles, $A0 the big
; title letters, $C0 up the button panel.
; Sprite table ($1000): $01 the split marker, $A0 the two players.

.export scene_sky1, scene_sky2, scene_sky3, scene_title1, scene_title2
.export scene_hills1, scene_hills2, scene_hills3, scene_hills4
.export scene_grass, scene_dirt, scene_fade, scene_deep
.export scene_panel1, scene_panel2, scene_panel3, scene_panel4, scene_panel5
.exportzp BG_BOX1T_OFF, BG_BOX1T_ON, BG_BOX1B_OFF, BG_BOX1B_ON, BG_BOX2_OFF, BG_BOX2_ON
.exportzp SPR_MARK, SPR_PLAYER1, SPR_PLAYER2

; Sprite tile numbers used by the program.
SPR_MARK    = $01       ; one pixel at its top left: sprite 0, the split marker
SPR_PLAYER1 = $A0       ; 16x16, TL TR BL BR
SPR_PLAYER2 = $A4

; Background tile numbers of the title and the panel.
BG_TITLE     = $A0      ; K O R V A N E, four tiles each: TL TR BL BR
BG_PANEL     = $C0      ; solid colour 3
BG_LEGEND    = $C1      ; A B SE ST up down left right
BG_P1_TOP    = $C9      ; "P1" over two tile rows (lines 204-211)
BG_P1_BOTTOM = $CA
BG_P2        = $CB      ; "P2" (lines 216-223)
BG_BOX1T_OFF = $CC      ; pad 1 box, lines 204-207 (tile row 25), not held
BG_BOX1T_ON  = $CD      ; held
BG_BOX1B_OFF = $CE      ; pad 1 box, lines 208-210 (tile row 26)
BG_BOX1B_ON  = $CF
BG_BOX2_OFF  = $D0      ; pad 2 box, lines 216-222 (tile row 27)
BG_BOX2_ON   = $D1

; ---------------------------------------------------------------------------
; Tile building macros

; One bit plane byte of a picture row: the bits whose pixel value has `m`
; set; '.' stands for pixel value `vd` and '#' for `vh`.
.macro PLANEV m, vd, vh, s
  .local v, p
  v .set 0
  .repeat 8, i
    .if .strat(s, i) = '.'
      p .set (vd)
    .elseif .strat(s, i) = '#'
      p .set (vh)
    .else
      p .set .strat(s, i) - '0'
    .endif
    .if (p & (m)) <> 0
      v .set v | ($80 >> i)
    .endif
  .endrepeat
  .byte v
.endmacro

; A whole tile from eight picture rows: low plane, then high plane.
.macro TILEV vd, vh, r0, r1, r2, r3, r4, r5, r6, r7
  .repeat 2, pl
    PLANEV pl + 1, vd, vh, r0
    PLANEV pl + 1, vd, vh, r1
    PLANEV pl + 1, vd, vh, r2
    PLANEV pl + 1, vd, vh, r3
    PLANEV pl + 1, vd, vh, r4
    PLANEV pl + 1, vd, vh, r5
    PLANEV pl + 1, vd, vh, r6
    PLANEV pl + 1, vd, vh, r7
  .endrepeat
.endmacro

; A tile of the scene or the font: '.' is pixel value 0, '#' 1.
.macro TILE r0, r1, r2, r3, r4, r5, r6, r7
  TILEV 0, 1, r0, r1, r2, r3, r4, r5, r6, r7
.endmacro

; A tile of the panel: '.' is its solid colour 3, '#' colour 1.
.macro PANEL r0, r1, r2, r3, r4, r5, r6, r7
  TILEV 3, 1, r0, r1, r2, r3, r4, r5, r6, r7
.endmacro

; One row of a glyph scaled by two: half `hx` (0 left, 1 right) of the
; source row, each pixel doubled, in colour `c` on plane `m`.
.macro BIGROW m, hx, c, s
  .local v
  v .set 0
  .repeat 8, i
    .if .strat(s, (hx) * 4 + i / 2) = '#' .and ((c) & (m)) <> 0
      v .set v | ($80 >> i)
    .endif
  .endrepeat
  .byte v
.endmacro

; One quarter of a glyph scaled by two: four source rows with their colours.
.macro BIGQ hx, ca, cb, cc, cd, ra, rb, rc, rd
  .repeat 2, pl
    BIGROW pl + 1, hx, ca, ra
    BIGROW pl + 1, hx, ca, ra
    BIGROW pl + 1, hx, cb, rb
    BIGROW pl + 1, hx, cb, rb
    BIGROW pl + 1, hx, cc, rc
    BIGROW pl + 1, hx, cc, rc
    BIGROW pl + 1, hx, cd, rd
    BIGROW pl + 1, hx, cd, rd
  .endrepeat
.endmacro

; A glyph at twice the size as four tiles (TL, TR, BL, BR), shaded from
; colour 1 in its upper rows to colour 2 in its lower ones.
.macro BIG r0, r1, r2, r3, r4, r5, r6, r7
  BIGQ 0, 1, 1, 1, 2, r0, r1, r2, r3
  BIGQ 1, 1, 1, 1, 2, r0, r1, r2, r3
  BIGQ 0, 2, 2, 2, 2, r4, r5, r6, r7
  BIGQ 1, 2, 2, 2, 2, r4, r5, r6, r7
.endmacro

; Pads the pattern data up to tile `t` of the table at byte offset `base`.
.macro AT base, t
  .res chr_start + (base) + (t) * 16 - *, 0
.endmacro

; The glyphs that the font shares with the big title or the panel.
.macro G_A e
  e "..###...", ".##.##..", "##...##.", "##...##.", "#######.", "##...##.", "##...##.", "........"
.endmacro
.macro G_B e
  e "######..", "##...##.", "##...##.", "######..", "##...##.", "##...##.", "######..", "........"
.endmacro
.macro G_E e
  e "#######.", "##......", "##......", "######..", "##......", "##......", "#######.", "........"
.endmacro
.macro G_K e
  e "##...##.", "##..##..", "##.##...", "####....", "##.##...", "##..##..", "##...##.", "........"
.endmacro
.macro G_N e
  e "##...##.", "###..##.", "####.##.", "##.####.", "##..###.", "##...##.", "##...##.", "........"
.endmacro
.macro G_O e
  e ".#####..", "##...##.", "##...##.", "##...##.", "##...##.", "##...##.", ".#####..", "........"
.endmacro
.macro G_R e
  e "######..", "##...##.", "##...##.", "######..", "##.##...", "##..##..", "##...##.", "........"
.endmacro
.macro G_V e
  e "##...##.", "##...##.", "##...##.", "##...##.", ".##.##..", "..###...", "...#....", "........"
.endmacro
.macro G_LEFT e
  e "...#....", "..##....", ".######.", "#######.", ".######.", "..##....", "...#....", "........"
.endmacro
.macro G_RIGHT e
  e "...#....", "...##...", "######..", "#######.", "######..", "...##...", "...#....", "........"
.endmacro
.macro G_UP e
  e "...#....", "..###...", ".#####..", "#######.", "..###...", "..###...", "..###...", "........"
.endmacro
.macro G_DOWN e
  e "..###...", "..###...", "..###...", "#######.", ".#####..", "..###...", "...#....", "........"
.endmacro

; The font, at tiles $20-$7F of the table at `base`.
.macro FONT base
  AT base, ' '
  TILE "........", "........", "........", "........", "........", "........", "........", "........"
  AT base, '!'
  TILE "..##....", "..##....", "..##....", "..##....", "..##....", "........", "..##....", "........"
  AT base, $27            ; apostrophe
  TILE "..##....", "..##....", ".##.....", "........", "........", "........", "........", "........"
  AT base, '('
  TILE "...##...", "..##....", ".##.....", ".##.....", ".##.....", "..##....", "...##...", "........"
  TILE ".##.....", "..##....", "...##...", "...##...", "...##...", "..##....", ".##.....", "........"
  AT base, '*'
  TILE "........", ".##.##..", "..###...", "#######.", "..###...", ".##.##..", "........", "........"
  TILE "........", "..##....", "..##....", "######..", "..##....", "..##....", "........", "........"
  TILE "........", "........", "........", "........", "........", "..##....", "..##....", ".##....."
  TILE "........", "........", "........", "######..", "........", "........", "........", "........"
  TILE "........", "........", "........", "........", "........", "..##....", "..##....", "........"
  TILE ".....##.", "....##..", "...##...", "..##....", ".##.....", "##......", "........", "........"
  AT base, '0'
  TILE ".#####..", "##...##.", "##..###.", "##.#.##.", "###..##.", "##...##.", ".#####..", "........"
  TILE "..##....", ".###....", "####....", "..##....", "..##....", "..##....", "######..", "........"
  TILE ".#####..", "##...##.", ".....##.", "...###..", ".###....", "##......", "#######.", "........"
  TILE ".#####..", "##...##.", ".....##.", "..####..", ".....##.", "##...##.", ".#####..", "........"
  TILE "...###..", "..####..", ".##.##..", "##..##..", "#######.", "....##..", "....##..", "........"
  TILE "#######.", "##......", "######..", ".....##.", ".....##.", "##...##.", ".#####..", "........"
  TILE ".#####..", "##......", "##......", "######..", "##...##.", "##...##.", ".#####..", "........"
  TILE "#######.", ".....##.", "....##..", "...##...", "..##....", "..##....", "..##....", "........"
  TILE ".#####..", "##...##.", "##...##.", ".#####..", "##...##.", "##...##.", ".#####..", "........"
  TILE ".#####..", "##...##.", "##...##.", ".######.", ".....##.", ".....##.", ".#####..", "........"
  TILE "........", "..##....", "..##....", "........", "..##....", "..##....", "........", "........"
  AT base, '<'            ; left arrow
  G_LEFT TILE
  TILE "........", "........", "######..", "........", "######..", "........", "........", "........"
  G_RIGHT TILE            ; '>', right arrow
  TILE ".#####..", "##...##.", "....##..", "...##...", "...##...", "........", "...##...", "........"
  AT base, 'A'
  G_A TILE
  G_B TILE
  TILE ".#####..", "##...##.", "##......", "##......", "##......", "##...##.", ".#####..", "........"
  TILE "#####...", "##..##..", "##...##.", "##...##.", "##...##.", "##..##..", "#####...", "........"
  G_E TILE
  TILE "#######.", "##......", "##......", "######..", "##......", "##......", "##......", "........"
  TILE ".#####..", "##...##.", "##......", "##..###.", "##...##.", "##...##.", ".#####..", "........"
  TILE "##...##.", "##...##.", "##...##.", "#######.", "##...##.", "##...##.", "##...##.", "........"
  TILE "######..", "..##....", "..##....", "..##....", "..##....", "..##....", "######..", "........"
  TILE ".....##.", ".....##.", ".....##.", ".....##.", "##...##.", "##...##.", ".#####..", "........"
  G_K TILE
  TILE "##......", "##......", "##......", "##......", "##......", "##......", "#######.", "........"
  TILE "##...##.", "###.###.", "#######.", "##.#.##.", "##...##.", "##...##.", "##...##.", "........"
  G_N TILE
  G_O TILE
  TILE "######..", "##...##.", "##...##.", "######..", "##......", "##......", "##......", "........"
  TILE ".#####..", "##...##.", "##...##.", "##...##.", "##.#.##.", "##..##..", ".###.##.", "........"
  G_R TILE
  TILE ".#####..", "##...##.", "##......", ".#####..", ".....##.", "##...##.", ".#####..", "........"
  TILE "######..", "..##....", "..##....", "..##....", "..##....", "..##....", "..##....", "........"
  TILE "##...##.", "##...##.", "##...##.", "##...##.", "##...##.", "##...##.", ".#####..", "........"
  G_V TILE
  TILE "##...##.", "##...##.", "##...##.", "##.#.##.", "#######.", "###.###.", "##...##.", "........"
  TILE "##...##.", "##...##.", ".##.##..", "..###...", ".##.##..", "##...##.", "##...##.", "........"
  TILE "##..##..", "##..##..", "##..##..", ".####...", "..##....", "..##....", "..##....", "........"
  TILE "#######.", "....##..", "...##...", "..##....", ".##.....", "##......", "#######.", "........"
  AT base, '^'            ; up arrow
  G_UP TILE
  AT base, 'v'            ; down arrow
  G_DOWN TILE
  AT base, $80
.endmacro

; ---------------------------------------------------------------------------
.segment "CHARS"
chr_start:

; Background pattern table.
  FONT $0000

  ; $80-$83 sky: big star, small star, faint star, (spare)
  TILE "........", "........", "...3....", "..323...", "...3....", "........", "........", "........"
  TILE "........", "........", "........", ".....2..", "........", "........", "........", "........"
  TILE "........", "........", "........", "........", "........", "........", ".3......", "........"
  TILE "........", "........", "........", "........", "........", "........", "........", "........"
  ; $84-$87 the moon, TL TR BL BR (colour 2 lit, 3 craters)
  TILE "......22", "....2222", "...22222", "..222233", "..222233", ".2222222", ".2222222", ".2222222"
  TILE "22......", "2222....", "22222...", "222222..", "2222222.", "2232222.", "2222222.", "2222222."
  TILE ".2222222", ".2222222", "..222222", "..223222", "...22222", "....2222", "......22", "........"
  TILE "2222222.", "2222222.", "222222..", "222222..", "22222...", "2222....", "22......", "........"
  AT $0000, $88
  ; $88-$8D hills: up slope, down slope (shade), snow peak left/right,
  ; lit body, shaded body
  TILE ".......1", "......11", ".....111", "....1111", "...11111", "..111111", ".1111111", "11111111"
  TILE "3.......", "33......", "333.....", "3333....", "33333...", "333333..", "3333333.", "33333333"
  TILE ".......2", "......22", ".....222", "....2222", "...22221", "..222111", ".2221111", "22111111"
  TILE "2.......", "22......", "222.....", "2222....", "32222...", "333222..", "3333222.", "33333322"
  TILE "11111111", "11111111", "11111111", "11111111", "11111111", "11111111", "11111111", "11111111"
  TILE "33333333", "33333333", "33333333", "33333333", "33333333", "33333333", "33333333", "33333333"
  AT $0000, $90
  ; $90-$95 ground: grass (two kinds), dirt, stone, fade, deep
  TILE "..1...1.", ".11.1.11", "11111111", "11111111", "12111121", "22122212", "22222222", "22222222"
  TILE "1....1..", "11..111.", "11111111", "11111111", "11211211", "21222122", "22222222", "22222222"
  TILE "22222222", "22232222", "22222222", "22222232", "23222222", "22222222", "22222322", "22222222"
  TILE "22222222", "22233222", "22333322", "23333332", "23333332", "22333322", "22222222", "22222222"
  TILE "22222222", "22322232", "22222222", "32223222", "23232323", "33323332", "33333333", "33333333"
  TILE "33333333", "33333333", "33333333", "33333333", "33333333", "33333333", "33333333", "33333333"

  AT $0000, BG_TITLE
  G_K BIG
  G_O BIG
  G_R BIG
  G_V BIG
  G_A BIG
  G_N BIG
  G_E BIG

  ; The button panel, on colour 3: the legend in colour 1, boxes outlined
  ; in 1 and filled with 2 while held, 3 while not.
  AT $0000, BG_PANEL
  PANEL "........", "........", "........", "........", "........", "........", "........", "........"
  G_A PANEL
  G_B PANEL
  PANEL "........", "###.###.", "#...#...", "###.##..", "..#.#...", "###.###.", "........", "........"
  PANEL "........", "###.###.", "#....#..", "###..#..", "..#..#..", "###..#..", "........", "........"
  G_UP PANEL
  G_DOWN PANEL
  G_LEFT PANEL
  G_RIGHT PANEL
  PANEL "........", "........", "........", "........", "........", "##...#..", "#.#.##..", "##...#.."
  PANEL "#....#..", "#...###.", "........", "........", "........", "........", "........", "........"
  PANEL "........", "##..##..", "#.#...#.", "##...#..", "#...#...", "#...###.", "........", "........"
  TILE "33333333", "33333333", "33333333", "33333333", "11111113", "13333313", "13333313", "13333313"
  TILE "33333333", "33333333", "33333333", "33333333", "11111113", "12222213", "12222213", "12222213"
  TILE "13333313", "13333313", "11111113", "33333333", "33333333", "33333333", "33333333", "33333333"
  TILE "12222213", "12222213", "11111113", "33333333", "33333333", "33333333", "33333333", "33333333"
  TILE "11111113", "13333313", "13333313", "13333313", "13333313", "13333313", "11111113", "33333333"
  TILE "11111113", "12222213", "12222213", "12222213", "12222213", "12222213", "11111113", "33333333"
.assert * - chr_start = (BG_BOX2_ON + 1) * 16, error, "panel tile numbers"

  AT $0000, $100

; Sprite pattern table.
  AT $1000, SPR_MARK
  TILE "3.......", "........", "........", "........", "........", "........", "........", "........"

  AT $1000, SPR_PLAYER1
  ; Player 1: a round critter looking right (1 outline, 2 body, 3 eye).
  TILE "........", ".....111", "...11222", "..122222", ".1222222", ".1222222", "12222222", "12222222"
  TILE "........", "111.....", "22211...", "2222211.", "22333221", "22331321", "22331322", "22333222"
  TILE "12222222", "12222222", ".1222222", ".1222222", "..122222", "...11222", ".....111", "...11.11"
  TILE "22222222", "21111222", "22222221", "22222221", "2222221.", "22221...", "111.....", "1.11...."
  ; Player 2: a little ghost looking right.
  TILE "........", ".....111", "...11222", "..122222", ".1222222", ".1222222", "12222222", "12222222"
  TILE "........", "111.....", "22211...", "2222211.", "23332221", "33113321", "33113322", "23332222"
  TILE "12222222", "12222222", "12222222", "12222222", "12222222", "12222222", "12212212", "1.11.11."
  TILE "22222222", "22222221", "22222221", "22222221", "22222221", "22222221", "21221221", "11.11.1."

  AT $1000, $100

; ---------------------------------------------------------------------------
; The scene: 64 columns per row, the left 32 in the nametable at $2000 and
; the right 32 in the one at $2400, so that the horizontal scroll wraps
; around seamlessly. Each row is written as a picture through a character
; map; the first argument of .charmap is a plain code because a character
; literal would itself go through the map in force.

.segment "RODATA"

.charmap $20, $00   ; space
.charmap $2A, $80   ; '*' big star
.charmap $2B, $81   ; '+' small star
.charmap $2E, $82   ; '.' faint star
; The sky stands still (rows 1-5, left nametable only): the faint star at
; the start of row 5 is the one that sprite 0 meets (line 46), and no other
; faint star is in that row, so that nothing else is on that line.
scene_sky1:   .byte "   .        +            *     ."
              .res 32, 0
scene_sky2:   .byte "  +     .        *    .      +  "
              .res 32, 0
scene_sky3:   .byte ".     *        +      *       + "
              .res 32, 0

; The title under it (rows 2-3, columns 9-22).
scene_title1:
  .res 9, 0
  .repeat 7, n
    .byte BG_TITLE + 4 * n, BG_TITLE + 4 * n + 1
  .endrepeat
  .res 41, 0
scene_title2:
  .res 9, 0
  .repeat 7, n
    .byte BG_TITLE + 4 * n + 2, BG_TITLE + 4 * n + 3
  .endrepeat
  .res 41, 0

.charmap $2F, $88   ; '/' hills
.charmap $5C, $89   ; '\'
.charmap $41, $8A   ; 'A'
.charmap $61, $8B   ; 'a'
.charmap $4C, $8C   ; 'L'
.charmap $52, $8D   ; 'R'
.charmap $6D, $84   ; 'm' moon, in the colours of the hills
.charmap $6E, $85   ; 'n'
.charmap $6F, $86   ; 'o'
.charmap $70, $87   ; 'p'
scene_hills1: .byte "   Aa  mn        Aa                Aa            Aa             "
scene_hills2: .byte "  /LR\ op Aa    /LR\        Aa    /LR\    Aa    /LR\        Aa  "
scene_hills3: .byte " /LLRR\  /LR\  /LLRR\  Aa  /LR\  /LLRR\  /LR\  /LLRR\  Aa  /LR\ "
scene_hills4: .byte "/LLLRRR\/LLRR\/LLLRRR\/LR\/LLRR\/LLLRRR\/LLRR\/LLLRRR\/LR\/LLRR\"

.charmap $67, $90   ; 'g' ground
.charmap $47, $91   ; 'G'
.charmap $64, $92   ; 'd'
.charmap $6F, $93   ; 'o'
.charmap $74, $94   ; 't'
.charmap $58, $95   ; 'X'
scene_grass:  .byte "ggGGggGgggGGGgGGgggGGgggGGggGgggGgGggGggGGgGGGGGGGgGgGGGGGggGggG"
scene_dirt:   .byte "ddddddddddddddododddodddddddddddddddddodddddododoodddddddddddddd"
; The fade's last two lines and the deep row are one colour from end to
; end: the scroll returns to the panel's somewhere in them (lines 182-191).
scene_fade:   .byte "tttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttt"
scene_deep:   .byte "XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX"

; The button panel (rows 24-28, left nametable only; the right one is
; filled with the panel's colour): the legend over column 10 + 2k for
; button k, "P1" and "P2" in column 7, the boxes as not held.
scene_panel1:
  .res 10, BG_PANEL
  .repeat 8, k
    .byte BG_LEGEND + k, BG_PANEL
  .endrepeat
  .res 38, BG_PANEL
scene_panel2:
  .res 7, BG_PANEL
  .byte BG_P1_TOP, BG_PANEL, BG_PANEL
  .repeat 8
    .byte BG_BOX1T_OFF, BG_PANEL
  .endrepeat
  .res 38, BG_PANEL
scene_panel3:
  .res 7, BG_PANEL
  .byte BG_P1_BOTTOM, BG_PANEL, BG_PANEL
  .repeat 8
    .byte BG_BOX1B_OFF, BG_PANEL
  .endrepeat
  .res 38, BG_PANEL
scene_panel4:
  .res 7, BG_PANEL
  .byte BG_P2, BG_PANEL, BG_PANEL
  .repeat 8
    .byte BG_BOX2_OFF, BG_PANEL
  .endrepeat
  .res 38, BG_PANEL
scene_panel5:
  .res 64, BG_PANEL
.assert * - scene_sky1 = 18 * 64, error, "scene rows of 64 columns"
