#!/bin/sh
# Draws the uninstaller's pictures into the folder given as $1 (the build calls it).
# The buttons are four-frame strips (normal, hover, pressed, disabled) on the magenta key
# colour; shapes are drawn without anti-aliasing so no pink fringe survives the key.
set -eu
out=$1
IM=${IM:-convert}
FONT=${FONT:-/usr/share/fonts/truetype/wqy/wqy-microhei.ttc}
mkdir -p "$out"
cd "$out"

# Background, 525 x 380: a deep blue field with a title strip and a lighter footer panel.
$IM -size 525x380 gradient:'#1b3f73-#0d1d38' \
    -fill '#0a1730' -draw 'rectangle 0,0 524,29' \
    -fill '#2f6fb8' -draw 'rectangle 0,29 524,30' \
    -fill '#13284b' -draw 'roundrectangle 18,262 506,362 10,10' \
    -fill none -stroke '#3d74b3' -draw 'roundrectangle 18,262 506,362 10,10' -stroke none \
    -font "$FONT" -pointsize 13 -fill '#cfe0ff' -annotate +12+20 'Corvane 游戏卸载' \
    -define png:color-type=2 PNG24:bg.png

# Overlay, 525 x 251, drawn over the background with its alpha channel: a soft banner
# with the brand emblem; the window writes the state's title under it.
$IM -size 525x251 xc:none \
    -fill 'rgba(255,255,255,0.07)' -draw 'rectangle 0,40 524,190' \
    -fill 'rgba(255,214,90,0.95)' -draw 'circle 262,100 262,52' \
    -fill '#1b3f73' -draw 'circle 262,100 262,60' \
    -font "$FONT" -pointsize 46 -fill 'rgba(255,214,90,1)' -gravity center -annotate +0-26 'C' \
    -gravity northwest -fill 'rgba(255,255,255,0.35)' -draw 'rectangle 60,236 464,237' \
    PNG32:overlay.png

# One 127 x 51 frame of a wide button: frame <file> <top colour> <bottom colour> <text colour> <text> <dy>
wide_frame() {
  $IM -size 127x51 xc:'#ff00ff' \
      \( -size 121x45 gradient:"$2-$3" \) -geometry +3+3 -compose over -composite \
      +antialias -fill none -stroke '#ff00ff' -strokewidth 7 -draw 'roundrectangle -1,-1 127,51 14,14' \
      -stroke "$3" -strokewidth 1 -draw 'roundrectangle 3,3 123,47 10,10' -stroke none -antialias \
      -font "$FONT" -pointsize 18 -fill "$4" -gravity center -annotate +0+"$6" "$5" \
      -define png:color-type=2 PNG24:"$1"
}
wide_strip() {   # wide_strip <file> <text>
  wide_frame f0.png '#4fa3f0' '#1f63b8' '#ffffff' "$2" 0
  wide_frame f1.png '#7cc0ff' '#3a82d6' '#fffbe0' "$2" 0
  wide_frame f2.png '#1f63b8' '#164a8c' '#e8eefc' "$2" 1
  wide_frame f3.png '#a9b2bf' '#7d8694' '#d9dde3' "$2" 0
  $IM f0.png f1.png f2.png f3.png +append +repage -define png:color-type=2 PNG24:"$1"
  rm -f f0.png f1.png f2.png f3.png
}
wide_strip start.png '开始卸载'
wide_strip cancel.png '取消'
wide_strip finish.png '完成'

# One 21 x 21 frame of a title-bar button: small_frame <file> <fill> <glyph draw>
small_frame() {
  $IM -size 21x21 xc:'#ff00ff' +antialias -fill "$2" -draw 'roundrectangle 0,0 20,20 4,4' \
      -stroke '#ffffff' -strokewidth 2 -fill none -draw "$3" \
      -define png:color-type=2 PNG24:"$1"
}
small_strip() {  # small_strip <file> <glyph draw>
  small_frame f0.png '#0a1730' "$2"
  small_frame f1.png '#2f6fb8' "$2"
  small_frame f2.png '#c0392b' "$2"
  small_frame f3.png '#3c4655' "$2"
  $IM f0.png f1.png f2.png f3.png +append +repage -define png:color-type=2 PNG24:"$1"
  rm -f f0.png f1.png f2.png f3.png
}
small_strip close.png 'line 6,6 14,14 line 14,6 6,14'
small_strip minimise.png 'line 5,14 15,14'

# The program's icons: 32 x 32 (large) and 16 x 16 (small).
$IM -size 32x32 xc:none -fill '#ffd65a' -draw 'circle 16,16 16,1' -fill '#1b3f73' -draw 'circle 16,16 16,5' \
    -font "$FONT" -pointsize 18 -fill '#ffd65a' -gravity center -annotate +0+0 'C' icon32.png
$IM icon32.png -resize 16x16 icon16.png
$IM icon32.png icon.ico
$IM icon16.png small.ico
rm -f icon32.png icon16.png
