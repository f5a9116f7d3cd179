#!/usr/bin/env bash
# Takes the README's pictures of the program: starts the build's program on a
# private X display (Xvfb) with settings and data of its own, drives it with
# xdotool and saves each picture under docs/images/. `make screenshots` runs it.
set -euo pipefail
build_dir=$(cd "${1:-build}" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
out=$root/docs/images
program=$build_dir/src/app/tagwright
[ -x "$program" ] || { echo "screenshots: build first ($program is missing)" >&2; exit 1; }
for tool in Xvfb xdotool import convert; do
  command -v "$tool" >/dev/null || { echo "screenshots: $tool is missing (packages xvfb, xdotool, imagemagick)" >&2; exit 1; }
done

work=$(mktemp -d)
xvfb_pid=
app_pid=
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# A display number the X server picks itself, so no other display is touched.
exec 3<> "$work/displayfd"
Xvfb -displayfd 3 -screen 0 1000x720x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do
  [ -s "$work/displayfd" ] && break
  sleep 0.1
done
export DISPLAY=:$(head -n 1 "$work/displayfd")

# Everything the program keeps goes into the temporary folder; the shipped
# data is found as an installed program finds it.
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
export TAGWRIGHT_CONFIG_DIR=$work/home/.config/Tagwright XDG_RUNTIME_DIR=$work/run
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$work/share" && chmod 700 "$XDG_RUNTIME_DIR"
ln -s "$root/data" "$work/share/tagwright"
export XDG_DATA_DIRS=$work/share
# Window places the pictures expect: the tag list fits left of the editor.
mkdir -p "$TAGWRIGHT_CONFIG_DIR"
printf '[Position]\r\nTop=40\r\nLeft=140\r\nWidth=640\r\nHeight=560\r\n' >"$TAGWRIGHT_CONFIG_DIR/tagwright.ini"

page=$work/page/index.html
mkdir -p "$work/page"
cat >"$page" <<'HTML'
<!DOCTYPE html>
<html lang="ja">
<head>
<meta charset="UTF-8">
<title>春の花だより</title>
<link rel="stylesheet" href="style.css">
</head>
<body>
<h1>春の花だより</h1>
<p>今年の桜は例年より一週間早く咲きました。</p>
<ul>
  <li><a href="sakura.html">桜の名所</a></li>
  <li><a href="ume.html">梅の便り</a></li>
</ul>
<p>写真は<strong>四月十日</strong>に撮影しました。</p>
<img src="sakura.jpg" alt="満開の桜">
</body>
</html>
HTML

cd "$work/page"
LANG=C.UTF-8 "$program" "$page" >"$work/app.log" 2>&1 &
app_pid=$!
for _ in $(seq 100); do
  xdotool search --name ' - Tagwright' >/dev/null 2>&1 && break
  sleep 0.1
done
sleep 1

shot() { # name: the whole screen, cut to what is drawn on it
  sleep 0.8
  import -window root "$work/shot.png"
  convert "$work/shot.png" -trim +repage "$out/$1.png"
  echo "screenshots: docs/images/$1.png"
}
focus_editor() { xdotool mousemove 500 400 click 1; sleep 0.3; }

mkdir -p "$out"
focus_editor
# The page with the tag list beside it; a tag inserted around a selection.
xdotool key alt+v t
sleep 0.5
focus_editor
xdotool key ctrl+Home Down Down Down Down Down Down Down Down Down
shot main

# Find and replace.
xdotool key ctrl+h
sleep 0.5
xdotool type --delay 30 '桜'
xdotool key Tab
xdotool type --delay 30 'さくら'
shot replace
xdotool key Escape
focus_editor

# The encodings menu.
xdotool key alt+f
sleep 0.3
xdotool key k
shot encoding
xdotool key Escape Escape Escape
focus_editor

# The HTML options: the tag table and the browser.
xdotool key alt+t h
shot html-options
xdotool key Escape
