#!/usr/bin/env bash
# Starts a copy of the real program on a virtual X display, opens its tool
# windows from the menus, and reads each window's title as the window manager
# gets it (_NET_WM_NAME): Qt can append text there that the widget's own
# title never shows, so only the X server can tell what the user sees.
set -euo pipefail

app=${1:?usage: WindowTitlesEndToEnd.sh path/to/tagwright}
source "$(dirname "$0")/RealProgram.sh"
require_tools Xvfb xdpyinfo xdotool xprop

copy_program "$app"

cat >"$work/inner.sh" <<'INNER'
#!/usr/bin/env bash
work=$1
export QT_QPA_PLATFORM=xcb
cd "$work"
./bin/tagwright >"$work/app.log" 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT

# Every visible top-level window's title as the window manager reads it.
titles() {
  for w in $(xdotool search --onlyvisible --name '' 2>/dev/null); do
    xprop -id "$w" _NET_WM_NAME 2>/dev/null | sed -n 's/^_NET_WM_NAME(UTF8_STRING) = "\(.*\)"$/\1/p'
  done
}
# Waits until a window has exactly this title.
wait_for() {
  for _ in $(seq 1 50); do
    titles | grep -qxF "$1" && return 0
    sleep 0.2
  done
  echo "FAIL: no window titled exactly '$1'; titles were:"
  titles | sed 's/^/  /'
  cat "$work/app.log"
  return 1
}

main='NewFile.txt - Tagwright'
wait_for "$main" || exit 1
win=$(xdotool search --name "^$main\$" | head -n 1)
# Opens a menu item by its accelerators, as a user would, until the window
# with that title shows: on a busy machine the item's key can arrive before
# its menu is open, and is then lost. A retry comes only after a long wait,
# since the items toggle their windows.
open_by_menu() { # title menu-key item-key
  for _ in 1 2 3; do
    xdotool windowfocus --sync "$win" 2>/dev/null || true
    xdotool key --window "$win" "alt+$2"
    sleep 0.5
    xdotool key "$3"
    for _ in $(seq 1 50); do
      titles | grep -qxF "$1" && return 0
      sleep 0.2
    done
    xdotool key Escape
  done
  wait_for "$1"
}
open_by_menu 'frmTagList' v t || exit 1   # 表示 > タグ設定一覧の表示
open_by_menu '色パレット' v c || exit 1    # 表示 > Color一覧の表示
open_by_menu 'ｸﾞﾙｰﾌﾟ管理' f g || exit 1    # ﾌｧｲﾙ > ｸﾞﾙｰﾌﾟ管理
extra=$(titles | grep -vxF -e "$main" -e 'frmTagList' -e '色パレット' -e 'ｸﾞﾙｰﾌﾟ管理' | grep 'Tagwright' || true)
[ -z "$extra" ] || { echo "FAIL: titles carrying the program's name: $extra"; exit 1; }
echo "PASS: the main window, the tag list, the palette and the group window carry their own captions"
INNER

run_under_x bash "$work/inner.sh" "$work"
