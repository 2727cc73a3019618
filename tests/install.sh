#!/usr/bin/env bash
# Installs Valix into a temporary prefix as `cmake --install` does, then checks that the
# installed executable renders the demo piece on its own, that the desktop entry and the manual
# pass their validators, and that `man` finds the manual under that prefix.
# Usage: install.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/usr
cmake --install "$build" --prefix "$prefix" >/dev/null

fail() { echo "install: $*" >&2; exit 1; }

exe=$prefix/bin/valix
manual=$prefix/share/man/man1/valix.1
entry=$prefix/share/applications/valix.desktop
icon=$prefix/share/icons/hicolor/scalable/apps/valix.svg
for f in "$exe" "$manual" "$entry" "$icon"; do
  [ -f "$f" ] || fail "missing after install: ${f#"$prefix"/}"
done
[ -x "$exe" ] || fail "bin/valix is not executable"

# The installed executable, away from the source and build trees, with a bare environment.
cd "$work"
"$build/tools/valix_demo" demo.wav
out=$(env -i PATH=/usr/bin:/bin "$exe" --mode 8d demo.wav </dev/null) || fail "render failed: $out"
[ "$out" = $'Traitement 8d : demo.wav\nCréé : demo_8d.wav' ] || fail "unexpected output: $out"
[ "$(soxi -r demo_8d.wav)" = "$(soxi -r demo.wav)" ] || fail "sample rate changed"
[ "$(soxi -b demo_8d.wav)" = 24 ] || fail "not 24-bit"
[ "$(soxi -c demo_8d.wav)" = 2 ] || fail "not stereo"
[ "$(soxi -s demo_8d.wav)" -ge "$(soxi -s demo.wav)" ] || fail "result shorter than its input"

# The bash completion is where bash-completion looks for it, and completes the options.
completion=$prefix/share/bash-completion/completions/valix
[ -f "$completion" ] || fail "missing after install: share/bash-completion/completions/valix"
words=$(bash -c 'source "$1"; COMP_WORDS=(valix --for); COMP_CWORD=1; _valix; echo "${COMPREPLY[*]}"' \
  _ "$completion")
[ "$words" = "--format" ] || fail "completion of --for gave: $words"

# The menu entry starts the window road of the installed program, with the installed icon.
report=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate: $report"
[ -z "$report" ] || fail "desktop-file-validate: $report"
grep -qx 'Exec=valix' "$entry" || fail "the entry does not start valix without arguments"
grep -qx "Icon=$(basename "$icon" .svg)" "$entry" || fail "the entry names another icon"
head -c 200 "$icon" | grep -q '<svg xmlns="http://www.w3.org/2000/svg"' || fail "the icon is not SVG"

# groff reports its warnings on standard error; the rendered page goes away.
report=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$manual" 2>&1 >/dev/null) || fail "man: $report"
[ -z "$report" ] || fail "man --warnings: $report"
[ "$(MANPATH="$prefix/share/man" man -w valix)" = "$manual" ] || fail "man does not find valix under the prefix"
