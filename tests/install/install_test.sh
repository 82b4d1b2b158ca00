#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the build into a temporary DESTDIR and checks the installed tree; then the installed
# Lumari, in a virtual X display, renders a scene through the installed POV.PIF and runner.
# Usage: install_test.sh BUILD_DIR SCENES_DIR
set -euo pipefail
# shellcheck source=../support/x_display.sh
. "$(dirname "$0")/../support/x_display.sh"
build=$1
scenes=$2

root=$(mktemp -d /tmp/lumari-install.XXXXXX)
xvfb=
cleanup() {
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  rm -rf "$root"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

DESTDIR=$root/dest cmake --install "$build" --prefix /usr >/dev/null
usr=$root/dest/usr

desktop-file-validate "$usr/share/applications/io.github.lumari.Lumari.desktop"
appstreamcli validate --no-net "$usr/share/metainfo/io.github.lumari.Lumari.metainfo.xml" >/dev/null
for file in bin/lumari bin/lumari-compose lib/lumari/lumari lib/lumari/povrun lib/lumari/POV.PIF lib/lumari/FARM.PIF \
            lib/lumari/LUMARI.HLP share/man/man1/lumari.1.gz share/man/man1/lumari-compose.1.gz \
            share/doc/lumari/copyright share/doc/lumari/changelog.gz \
            share/icons/hicolor/32x32/apps/io.github.lumari.Lumari.png \
            share/icons/hicolor/128x128/apps/io.github.lumari.Lumari.png \
            share/icons/hicolor/256x256/apps/io.github.lumari.Lumari.png share/icons/hicolor/48x48/apps/io.github.lumari.Lumari.png \
            share/lumari/DRAFT.INI share/lumari/FINAL.INI share/lumari/PRINT.INI \
            share/mime/packages/io.github.lumari.Lumari.xml; do
  [ -e "$usr/$file" ] || fail "$file is not installed"
done
# The scene type that the desktop entry declares is one the desktop learns: *.pov is text/x-povray.
update-mime-database "$usr/share/mime" || fail "update-mime-database refused the scene type"
grep -q '^text/x-povray:\*\.pov$' "$usr/share/mime/globs" || fail "*.pov is not text/x-povray"
grep -q '^MimeType=text/x-povray;$' "$usr/share/applications/io.github.lumari.Lumari.desktop" || fail "no MimeType"
for page in lumari lumari-compose; do
  out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$usr/share/man/man1/$page.1.gz" 2>&1 >/dev/null) || fail "man $page"
  [ -z "$out" ] || fail "man $page: $out"
done
"$usr/bin/lumari-compose" --help | grep -q '^Usage: lumari-compose' || fail "lumari-compose --help"
# The command line works without a display, and says so when the window needs one.
nodisplay=(env -i HOME="$root" PATH=/usr/bin:/bin)
"${nodisplay[@]}" "$usr/bin/lumari" --help | grep -q '^Usage: lumari \[/C\]' || fail "lumari --help"
# The installed sets compose, from their folder, by the names a user types.
[ "$(cd "$usr/share/lumari" && "$usr/bin/lumari-compose" DRAFT.INI)" = "POV.PIF -P -C +X -V +W320 +H200 +Q4" ] ||
  fail "lumari-compose DRAFT.INI"
[ "$("${nodisplay[@]}" "$usr/bin/lumari" --version)" = "lumari 1.0.0" ] || fail "lumari --version"
status=0
said=$("${nodisplay[@]}" "$usr/bin/lumari" 2>&1) || status=$?
[ "$status" = 1 ] || fail "lumari without a display: exit status $status"
echo "$said" | grep -q 'needs a graphical display (X11 or Wayland)' || fail "lumari without a display said: $said"

# A display of our own.
start_display

mkdir -p "$root/config/lumari" "$root/work/images"
cp "$scenes"/* "$root/work/"
image=$root/work/images/ball.tga
printf '[Lumari]\r\nSYMTABSIZE=1000\r\nINFILE=%s\r\nOUTFILE=%s\r\nIMAGESIZE=160x100\r\n' \
  "$root/work/ball.pov" "$image" >"$root/config/lumari/LUMARI.INI"

# Nothing of the build on the way: only the installed tree and the system.
env -i HOME="$root" PATH=/usr/bin:/bin DISPLAY="$DISPLAY" XDG_CONFIG_HOME="$root/config" \
  XDG_CACHE_HOME="$root/cache" "$usr/bin/lumari" >"$root/lumari.log" 2>&1 &
lumari=$!
window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Lumari$' | head -1) || fail "the Lumari window did not appear"

# The size that the template and the bitmap face give, 494 x 405, inside the line around and the
# caption of 19 pixels that the window draws itself; and hints that let no window manager resize or
# maximise it, nor draw a title bar of its own (Motif: no decorations, no maximise function).
size_of() { xwininfo -id "$1" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }'; }
[ "$(size_of "$window")" = 496x426 ] || fail "the window is $(size_of "$window"), not 496x426"
hints=$(xprop -id "$window" WM_NORMAL_HINTS _MOTIF_WM_HINTS)
echo "$hints" | grep -q 'program specified minimum size: 496 by 426' || fail "no fixed size: $hints"
echo "$hints" | grep -q 'program specified maximum size: 496 by 426' || fail "no fixed size: $hints"
motif=$(echo "$hints" | sed -n 's/^_MOTIF_WM_HINTS.* = \(.*\)$/\1/p' | tr -d ' ')
IFS=, read -r _ functions decorations _ <<<"$motif"
(( (functions & 0x10) == 0 && decorations == 0 )) || fail "a maximise box or a title bar in the hints: $motif"

xdotool windowfocus --sync "$window"
xdotool key --clearmodifiers alt+r

for _ in $(seq 300); do [ -e "$image" ] && break; sleep 0.1; done
[ -e "$image" ] || fail "no image; the render log says: $(cat "$root/cache/lumari/render.log" 2>/dev/null)"
header=$(od -An -tu1 -w18 -N18 "$image" | tr -s ' ' | sed 's/^ //')
# Uncompressed true colour, 160 x 100, 24 bits.
[ "$(echo "$header" | cut -d' ' -f3)" = 2 ] || fail "not an uncompressed TARGA: $header"
[ "$(echo "$header" | cut -d' ' -f13-17)" = "160 0 100 0 24" ] || fail "wrong size or depth: $header"
grep -q "povrun +I$root/work/ball.pov" "$root/cache/lumari/render.log" || fail "the render log does not name the render"

xdotool windowfocus --sync "$window"
xdotool key --clearmodifiers alt+x
for _ in $(seq 100); do kill -0 "$lumari" 2>/dev/null || break; sleep 0.1; done
kill -0 "$lumari" 2>/dev/null && fail "Lumari did not end on Exit!"
grep -q 'IMAGESIZE=160x100' "$root/config/lumari/LUMARI.INI" || fail "the settings were not saved"

# A screen of 144 dots per inch: the window grows as a whole, font and dialog units together.
echo "Xft.dpi: 144" | xrdb -merge
env -i HOME="$root" PATH=/usr/bin:/bin DISPLAY="$DISPLAY" XDG_CONFIG_HOME="$root/config" \
  XDG_CACHE_HOME="$root/cache" "$usr/bin/lumari" >"$root/lumari.log" 2>&1 &
lumari=$!
window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Lumari$' | head -1) || fail "no window at 144 dpi"
# Its client area of 864 x 608, and the line and caption, at one and a half pixels each.
[ "$(size_of "$window")" = 867x639 ] || fail "at 144 dpi the window is $(size_of "$window"), not 867x639"
kill "$lumari"
echo "1 passed, 0 failed"
