#!/usr/bin/env bash
# check_deb.sh CPACK CPACK_CONFIG OUT_DIR FILE_LIST VERSION: builds the Debian
# package with CPack, then checks its control fields (name, version,
# architecture, the Qt 6 runtime and C/C++ libraries in Depends, fonts-wine
# in Recommends) and its contents (exactly the installed files under /usr,
# nothing of the tests, the programs' RUNPATH), and that apt could install it.
source "$(dirname "$0")/common.sh"
need dpkg-deb dpkg
need dpkg-shlibdeps dpkg-dev
need file file   # CPack finds the ELF files for dpkg-shlibdeps with it
cpack=$1 config=$2 out=$3 list=$4 version=$5

rm -rf "$out"
"$cpack" -G DEB --config "$config" -B "$out" || fail "cpack could not build the package"
arch=$(dpkg --print-architecture)
deb=$out/kelvanto_${version}_${arch}.deb
[ -f "$deb" ] || fail "no $(basename "$deb") in $out: $(ls "$out")"
ok "built $(basename "$deb")"

dpkg-deb --info "$deb"
dpkg-deb --contents "$deb"

field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = kelvanto ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', not $version"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture is '$(field Architecture)'"
for f in Maintainer Section Priority Homepage Description; do
    [ -n "$(field $f)" ] || fail "no $f field"
done
# Package names of a relation field, without versions and alternatives.
names() { field "$1" | tr ',|' '\n\n' | sed 's/(.*)//; s/[[:space:]]//g' | grep -v '^$' || true; }
depends=$(names Depends)
for p in libqt6widgets6 libqt6gui6 libqt6core6 libc6 libstdc++6; do
    grep -qx "$p" <<<"$depends" || fail "Depends lacks $p: $(field Depends)"
done
grep -qx fonts-wine <<<"$(names Recommends)" || fail "Recommends lacks fonts-wine: $(field Recommends)"
grep -q 'kelvanto\|libio' <<<"$depends" && fail "Depends names the package's own libraries: $(field Depends)"
ok "Depends: $(field Depends)"
ok "Recommends: $(field Recommends)"

tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
dpkg-deb --extract "$deb" "$tree"
outside=$(cd "$tree" && find . -mindepth 1 -maxdepth 1 ! -name usr)
[ -z "$outside" ] || fail "files outside /usr: $outside"
check_file_list "$tree/usr" "$list"
check_runpaths "$tree/usr"

if command -v apt-get >/dev/null; then
    apt-get install --simulate --no-install-recommends "$(realpath "$deb")" \
        || fail "apt could not install the package"
    ok "apt would install $(basename "$deb")"
fi
