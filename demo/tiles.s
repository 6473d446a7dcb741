; Korvane demo: pattern tables and the scenery rows drawn with them.
;
; Pattern data is written as pictures: one string per pixel row, bit 7 (the
; leftmost pixel) first. In 4-colour tiles the characters '.', '1', '2' and
; '3' are pixel values 0-3; in font glyphs '#' is pixel value 1.
;
; Background table ($0000): $00 blank, $20-$7F the font (ASCII codes, with
; '<' '>' '^' 'v' drawn as arrows), $80 up the scenery tiles.
; Sprite table ($1000): the mask boxes and panel labels below $20, the same
; font at $20-$7F, the big title letters at $80, the two players at $A0.

.export scene_sky1, scene_sky2, scene_sky3, scene_sky4, scene_sky5
.export scene_hills1, scene_hills2, scene_hills3, scene_hills4
.export scene_grass, scene_dirt1, scene_dirt2, scene_fade, scene_deep1
.export scene_deep2, scene_deep3, scene_deep4, scene_deep5, scene_deep6
.exportzp SPR_BOX_OFF, SPR_BOX_ON, SPR_SE, SPR_ST, SPR_P1, SPR_P2
.exportzp SPR_TITLE, SPR_PLAYER1, SPR_PLAYER2

; Sprite tile numbers used by the program.
SPR_BOX_OFF = $01
SPR_BOX_ON  = $02
SPR_SE      = $03       ; "SE" in a 3x5 face (Select)
SPR_ST      = $04       ; "ST" (Start)
SPR_P1      = $05       ; "P1"
SPR_P2      = $06       ; "P2"
SPR_TITLE   = $80       ; K O R V A N E, four tiles each: TL TR BL BR
SPR_PLAYER1 = $A0       ; 16x16, TL TR BL BR
SPR_PLAYER2 = $A4

; ---------------------------------------------------------------------------
; Tile building macros

; One bit plane byte of a picture row: the bits whose pixel value has `m` set.
.macro PLANE m, s
  .local v
  v .set 0
  .repeat 8, i
    .if .strat(s, i) <> '.' .and .strat(s, i) <> '#'
      .if ((.strat(s, i) - '0') & (m)) <> 0
        v .set v | ($80 >> i)
      .endif
    .elseif .strat(s, i) = '#' .and (m) = 1
      v .set v | ($80 >> i)
    .endif
  .endrepeat
  .byte v
.endmacro

; A whole tile from eight picture rows: low plane, then high plane.
.macro TILE r0, r1, r2, r3, r4, r5, r6, r7
  PLANE 1, r0
  PLANE 1, r1
  PLANE 1, r2
  PLANE 1, r3
  PLANE 1, r4
  PLANE 1, r5
  PLANE 1, r6
  PLANE 1, r7
  PLANE 2, r0
  PLANE 2, r1
  PLANE 2, r2
  PLANE 2, r3
  PLANE 2, r4
  PLANE 2, r5
  PLANE 2, r6
  PLANE 2, r7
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
; colour 1 at the top through 2 to 3 at the bottom.
.macro BIG r0, r1, r2, r3, r4, r5, r6, r7
  BIGQ 0, 1, 1, 1, 2, r0, r1, r2, r3
  BIGQ 1, 1, 1, 1, 2, r0, r1, r2, r3
  BIGQ 0, 2, 3, 3, 3, r4, r5, r6, r7
  BIGQ 1, 2, 3, 3, 3, r4, r5, r6, r7
.endmacro

; Pads the pattern data up to tile `t` of the table at byte offset `base`.
.macro AT base, t
  .res chr_start + (base) + (t) * 16 - *, 0
.endmacro

; The letters of the title, used by the font and by the big title.
.macro G_A e
  e "..###...", ".##.##..", "##...##.", "##...##.", "#######.", "##...##.", "##...##.", "........"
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
  TILE "...#....", "..##....", ".######.", "#######.", ".######.", "..##....", "...#....", "........"
  TILE "........", "........", "######..", "........", "######..", "........", "........", "........"
  TILE "...#....", "...##...", "######..", "#######.", "######..", "...##...", "...#....", "........"
  TILE ".#####..", "##...##.", "....##..", "...##...", "...##...", "........", "...##...", "........"
  AT base, 'A'
  G_A TILE
  TILE "######..", "##...##.", "##...##.", "######..", "##...##.", "##...##.", "######..", "........"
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
  TILE "...#....", "..###...", ".#####..", "#######.", "..###...", "..###...", "..###...", "........"
  AT base, 'v'            ; down arrow
  TILE "..###...", "..###...", "..###...", "#######.", ".#####..", "..###...", "...#....", "........"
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
  ; $90-$97 ground: grass (two kinds), dirt, stone, fade, deep, deep speck,
  ; crystal
  TILE "..1...1.", ".11.1.11", "11111111", "11111111", "12111121", "22122212", "22222222", "22222222"
  TILE "1....1..", "11..111.", "11111111", "11111111", "11211211", "21222122", "22222222", "22222222"
  TILE "22222222", "22232222", "22222222", "22222232", "23222222", "22222222", "22222322", "22222222"
  TILE "22222222", "22233222", "22333322", "23333332", "23333332", "22333322", "22222222", "22222222"
  TILE "22222222", "22322232", "22222222", "32223222", "23232323", "33323332", "33333333", "33333333"
  TILE "33333333", "33333333", "33333333", "33333333", "33333333", "33333333", "33333333", "33333333"
  TILE "33333333", "33333333", "33333233", "33333333", "33333333", "32333333", "33333333", "33333333"
  TILE "33333333", "33331333", "33311133", "33111113", "33311133", "33331333", "33333333", "33333333"

  AT $0000, $100

; Sprite pattern table.
  AT $1000, SPR_BOX_OFF
  TILE "3333333.", "3111113.", "3111113.", "3111113.", "3111113.", "3111113.", "3333333.", "........"
  TILE "3333333.", "3222223.", "3222223.", "3222223.", "3222223.", "3222223.", "3333333.", "........"
  TILE "........", "###.###.", "#...#...", "###.##..", "..#.#...", "###.###.", "........", "........"
  TILE "........", "###.###.", "#....#..", "###..#..", "..#..#..", "###..#..", "........", "........"
  TILE "........", "##...#..", "#.#.##..", "##...#..", "#....#..", "#...###.", "........", "........"
  TILE "........", "##..##..", "#.#...#.", "##...#..", "#...#...", "#...###.", "........", "........"

  FONT $1000

  AT $1000, SPR_TITLE
  G_K BIG
  G_O BIG
  G_R BIG
  G_V BIG
  G_A BIG
  G_N BIG
  G_E BIG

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
scene_sky1:   .byte "   .        +            *       .    +            .     *    + "
scene_sky2:   .byte " .     +       *   .        +             .    +        .        "
scene_sky3:   .byte "    *     .                .          *    .          +    .   "
scene_sky4:   .byte "  .    +      .      +           .          *     .      +    . "
scene_sky5:   .byte "+          .      *       .   +        .        +      .     *  "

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
.charmap $78, $96   ; 'x'
.charmap $6B, $97   ; 'k'
scene_grass:  .byte "ggGGggGgggGGGgGGgggGGgggGGggGgggGgGggGggGGgGGGGGGGgGgGGGGGggGggG"
scene_dirt1:  .byte "ddddddddddddddododddodddddddddddddddddodddddododoodddddddddddddd"
scene_dirt2:  .byte "oddddddddddddddddodddddddddodddddddddddddddddddddddddddodddddddd"
scene_fade:   .byte "tttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttt"
scene_deep1:  .byte "XxXXXXxXXXXXXXXXxXXxXXXXXXXxxXXXxXXXxXXxXXXXXXXXXXXxxXXXXXXXXXXX"
scene_deep2:  .byte "XXXXXxXXXXXxXxXXXXXXXXXXXXXXXXXXXxXxXxXXXXXXXXXXxXXxXXXXXXXXXXXx"
scene_deep3:  .byte "xXXXXxXXXXXXxXXXXXXXXXxXXXXXxXXXxxXXXXXxXXXXXXXXXXXxXXXXXXXxXXXX"
scene_deep4:  .byte "XXXXXXXXXXXXXXXXXXxXXXxxxXXXXXXXXXXxXXXXXxXXXxXXXXXXxXXXXXXxXXXx"
scene_deep5:  .byte "XXkXXXXXXXXXXXxXXXXxXXXXXXXXkXXXXXXXXXXxXXXxxXXXXXXxkXXXXXXXXXXx"
scene_deep6:  .byte "XXXXXXXXXXXXXXXXXXXxXXXXxXxXXXXXXXXXXxXXXXxXXXXXxXXXXXXXxxXXXxXX"
