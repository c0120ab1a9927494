#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what a desktop needs:
# the three programs, valid menu entries whose programs and icons are there,
# and ".ssq" files typed and associated with Lumora, as the desktop's own
# tools (xdg-mime, gio) see them.
set -euo pipefail
build=$1
prefix=$(mktemp -d "${TMPDIR:-/tmp}/lumora-install-XXXXXX")
trap 'rm -rf "$prefix"' EXIT
fail() { echo "install check: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null

for program in Lumora Somnia lumora-cli; do
  [ -x "$prefix/bin/$program" ] || fail "bin/$program is not installed"
done
# Sound and video: the module Lumora loads when it first plays something.
if [ -f "$build/apps/Lumora/liblumora_media.so" ]; then
  [ -f "$prefix/lib/lumora/liblumora_media.so" ] || fail "lib/lumora/liblumora_media.so is not installed"
fi
for entry in lumora somnia; do
  file=$prefix/share/applications/$entry.desktop
  desktop-file-validate "$file" || fail "$entry.desktop is not valid"
  icon=$(sed -n 's/^Icon=//p' "$file")
  [ -f "$prefix/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "icon $icon is missing"
  sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$file" | while read -r program; do
    [ -x "$prefix/bin/$program" ] || fail "$entry.desktop runs $program, which is not installed"
  done
done

# A clean desktop session that knows only the installed files.
run() {
  env -u XDG_CURRENT_DESKTOP -u DESKTOP_SESSION -u KDE_FULL_SESSION -u GNOME_DESKTOP_SESSION_ID \
    XDG_DATA_DIRS="$prefix/share" XDG_DATA_HOME="$prefix/home" \
    XDG_CONFIG_HOME="$prefix/home" XDG_CONFIG_DIRS="$prefix/home" "$@"
}
grep -q ':application/x-lumora-ssq:\*\.ssq$' "$prefix/share/mime/globs2" ||
  fail "the .ssq file type is not in the type database"
for type in ssq bxc bxp bip; do
  answer=$(run xdg-mime query default "application/x-lumora-$type")
  [ "$answer" = lumora.desktop ] || fail "application/x-lumora-$type opens with '$answer'"
done
if command -v gio >/dev/null; then
  printf "N=0\r\n" > "$prefix/My Show.SSQ"
  type=$(run gio info -a standard::content-type "$prefix/My Show.SSQ" | sed -n 's/.*content-type: //p')
  [ "$type" = application/x-lumora-ssq ] || fail "a .SSQ file is typed '$type'"
fi
echo "install check: passed"
