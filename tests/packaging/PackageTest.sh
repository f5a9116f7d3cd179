#!/usr/bin/env bash
# Builds the Debian package from the configured build into a folder of its
# own (CPack stages the install there too, so the build's tree is not
# touched) and checks what apt would install: the files, the control fields
# and the dependencies dpkg-shlibdeps computed. Skipped (77) only where the
# Debian packaging tools are missing.
set -euo pipefail

build=${1:?usage: PackageTest.sh build-dir source-dir version app-id}
source=${2:?}
version=${3:?}
appId=${4:?}

for tool in dpkg-deb dpkg-shlibdeps; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is missing (Debian package dpkg-dev)"
    exit 77
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail=0
check() { # check <what> <command...>
  local what=$1
  shift
  if "$@"; then echo "PASS: $what"; else echo "FAIL: $what"; fail=1; fi
}

(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || {
  cat "$work/cpack.log"
  exit 1
}
arch=$(dpkg --print-architecture)
deb=$work/out/tagwright_${version}_${arch}.deb
if [ ! -f "$deb" ]; then
  echo "FAIL: no $(basename "$deb"); CPack wrote:"
  ls "$work/out"
  exit 1
fi

# Fields: control file's value of $1.
field() { dpkg-deb --field "$deb" "$1"; }
check "Package is tagwright" test "$(field Package)" = tagwright
check "Version is $version" test "$(field Version)" = "$version"
check "Architecture is $arch" test "$(field Architecture)" = "$arch"
check "Section is editors" test "$(field Section)" = editors
check "a Maintainer" grep -q '<.*@.*>' <<<"$(field Maintainer)"
# Qt's widgets library comes from dpkg-shlibdeps; the platform plugin and the
# translations are loaded at run time, where it cannot see them.
depends=$(field Depends)
for package in libqt6widgets6 qt6-qpa-plugins qt6-translations-l10n; do
  check "Depends on $package" grep -Eq "(^|, )$package( |,|$)" <<<"$depends"
done
recommends=$(field Recommends)
for package in fonts-noto-cjk xdg-utils; do
  check "Recommends $package" grep -Eq "(^|, )$package( |,|$)" <<<"$recommends"
done

# Installs to /usr, and only the program's own files: no test programs or
# libraries of the build come along.
dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ { print $NF }' | sed 's|^\./||' | sort >"$work/files"
stray=$(grep -Ev '^usr/(bin/tagwright|share/(tagwright|applications|metainfo|icons/hicolor)/.+)$' "$work/files" || true)
check "only the program's files, under usr/" test -z "$stray"
[ -z "$stray" ] || echo "$stray"

dpkg-deb --extract "$deb" "$work/root"
root=$work/root/usr
check "usr/bin/tagwright is executable" test -x "$root/bin/tagwright"
# The tag table is Shift-JIS with CR LF: installed as its bytes.
for name in Html.Tag tagwright.ext; do
  check "usr/share/tagwright/$name as shipped" cmp "$source/data/$name" "$root/share/tagwright/$name"
done
desktop=$root/share/applications/$appId.desktop
check "the desktop entry" test -f "$desktop"
check "the metainfo" test -f "$root/share/metainfo/$appId.metainfo.xml"

# The icon the desktop entry names, in each size the menus ask for.
icon=$(sed -n 's/^Icon=//p' "$desktop" 2>/dev/null || true)
check "the desktop entry names an icon" test -n "$icon"
check "scalable icon $icon.svg" test -f "$root/share/icons/hicolor/scalable/apps/$icon.svg"
pngSize() { # width and height from the PNG header
  od -An -tu1 -j16 -N8 "$1" | awk '{ print $3 * 256 + $4 "x" $7 * 256 + $8 }'
}
for size in 16 32 48 64 128 256; do
  png=$root/share/icons/hicolor/${size}x${size}/apps/$icon.png
  check "$icon.png at ${size}x${size}" test -f "$png" -a "$(pngSize "$png" 2>/dev/null)" = "${size}x${size}"
done

# The metainfo's launchable is the installed desktop entry.
check "appstreamcli validate-tree" appstreamcli validate-tree --no-net "$work/root"

exit $fail
