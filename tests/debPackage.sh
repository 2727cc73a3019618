#!/usr/bin/env bash
# Builds the .deb with `cpack -G DEB` and checks what it declares: the installed files, and
# Depends naming exactly packages that own libraries the executable loads (ldd), among them
# every library it links directly (its NEEDED entries).
# Usage: debPackage.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "debPackage: $*" >&2; exit 1; }

cpack -G DEB -B "$work" --config "$build/CPackConfig.cmake" >/dev/null
debs=("$work"/valix_*.deb)
[ -f "${debs[0]}" ] || fail "no valix_*.deb made"
deb=${debs[0]}

contents=$(dpkg-deb -c "$deb")
for f in ./usr/bin/valix ./usr/share/man/man1/valix.1 ./usr/share/applications/valix.desktop \
  ./usr/share/icons/hicolor/scalable/apps/valix.svg; do
  grep -q " $f\$" <<<"$contents" || fail "the package lacks $f"
done

# The package that owns a library file; merged /usr means dpkg may know it under /lib or /usr/lib.
owner() {
  local real
  real=$(readlink -f "$1")
  for path in "$1" "$real" "/usr${real#/usr}" "${real#/usr}"; do
    if line=$(dpkg -S "$path" 2>/dev/null); then
      echo "${line%%:*}"
      return
    fi
  done
  fail "no package owns $1"
}

declare -A loadedBy=()
while read -r name path; do
  loadedBy[$name]=$(owner "$path")
done < <(ldd "$build/valix" | awk '$2 == "=>" && $3 ~ /^\// {print $1, $3}')

declared=$(dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed -E 's/\(.*\)//; s/\|.*//; s/ //g' | sort -u)
[ -n "$declared" ] || fail "Depends is empty"

# A declared package stands for the one that owns the library when it is that package or depends
# on it: the shlibs file of TagLib's library names libtag1v5, whose flavour package
# libtag1v5-vanilla holds the file.
standsFor() {
  [ "$1" = "$2" ] && return
  dpkg-query -W -f='${Depends}' "$1" 2>/dev/null | tr ',' '\n' | sed -E 's/\(.*\)//; s/ //g' |
    grep -qx "$2"
}
for name in $(objdump -p "$build/valix" | awk '$1 == "NEEDED" {print $2}'); do
  package=${loadedBy[$name]:-}
  [ -n "$package" ] || fail "ldd does not show the linked $name"
  found=""
  for d in $declared; do standsFor "$d" "$package" && found=1; done
  [ -n "$found" ] || fail "Depends lacks $package (for $name)"
done
for package in $declared; do
  found=""
  for owner in "${loadedBy[@]}"; do standsFor "$package" "$owner" && found=1; done
  [ -n "$found" ] || fail "Depends names $package, which owns no loaded library"
done
