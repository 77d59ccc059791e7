#!/usr/bin/env bash
# check_deb.sh CPACK CPACK_CONFIG OUT_DIR FILE_LIST VERSION PREFIX GUIDE:
# builds the Debian package with CPack, then checks its control fields (name,
# version, architecture, in Depends the C/C++ libraries and the packages that
# ship the Qt 6 libraries its programs need on this release,
# fonts-wine, qt6-wayland and pci.ids in Recommends), its contents (exactly the
# installed files under /usr, nothing of the tests, the programs' RUNPATH, the
# documents, the guide the programs name), its postinst
# (loads ppdev, never fails the installation), that apt could install it, and
# that lintian finds no error and no warning in it.
source "$(dirname "$0")/common.sh"
need dpkg-deb dpkg
need dpkg-shlibdeps dpkg-dev
need file file   # CPack finds the ELF files for dpkg-shlibdeps with it
cpack=$1 config=$2 out=$3 list=$4 version=$5
prefix=$6 guide=$7
# The programs name their guide under the prefix they were built for, and
# the package installs into /usr.
[ "$prefix" = /usr ] \
    || skip "this build is configured for $prefix; the package is made from one for /usr (-DCMAKE_INSTALL_PREFIX=/usr)"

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
for p in libc6 libstdc++6; do
    grep -qx "$p" <<<"$depends" || fail "Depends lacks $p: $(field Depends)"
done
for recommended in fonts-wine qt6-wayland pci.ids; do
    grep -qx "$recommended" <<<"$(names Recommends)" || fail "Recommends lacks $recommended: $(field Recommends)"
done
grep -q 'kelvanto\|libio' <<<"$depends" && fail "Depends names the package's own libraries: $(field Depends)"
ok "Depends: $(field Depends)"
ok "Recommends: $(field Recommends)"

tree=$(mktemp -d) control=$(mktemp -d)
trap 'rm -rf "$tree" "$control"' EXIT
dpkg-deb --extract "$deb" "$tree"
outside=$(cd "$tree" && find . -mindepth 1 -maxdepth 1 ! -name usr)
[ -z "$outside" ] || fail "files outside /usr: $outside"
check_file_list "$tree/usr" "$list"

# The Qt libraries the package's programs and libraries need: each must come
# with a dependency on the package that ships it on this release, as dpkg
# knows it (Debian 13 renamed libqt6core6 to libqt6core6t64, for one).
need readelf binutils
qt_needed=$(find "$tree/usr" -type f -exec sh -c 'file -b "$1" | grep -q "^ELF"' _ {} \; -print \
    | xargs -r readelf -d 2>/dev/null | sed -n 's/.*(NEEDED).*\[\(libQt6[A-Za-z]*\.so\.[0-9]*\)\]/\1/p' | sort -u)
for lib in libQt6Widgets.so.6 libQt6Gui.so.6 libQt6Core.so.6; do
    grep -qx "$lib" <<<"$qt_needed" || fail "no program in the package needs $lib: $qt_needed"
done
for lib in $qt_needed; do
    owner=$(dpkg -S "*/$lib" 2>/dev/null | head -1 | cut -d: -f1)
    [ -n "$owner" ] || fail "no installed package ships $lib"
    grep -qx "$owner" <<<"$depends" || fail "Depends lacks $owner (it ships $lib): $(field Depends)"
    ok "$lib: Depends names $owner"
done
check_runpaths "$tree/usr"
check_docs "$tree/usr" "$version"
[ -f "$tree$guide" ] || fail "the programs name the guide $guide, which the package lacks"
ok "the guide the programs name, $guide, is in the package"

# The postinst, run with a modprobe that logs its arguments and fails, as it
# does where no module can be loaded: the installation must go on anyway.
dpkg-deb --control "$deb" "$control/DEBIAN"
postinst=$control/DEBIAN/postinst
[ -x "$postinst" ] || fail "the package has no executable postinst"
mkdir "$control/bin"
printf '#!/bin/sh\necho "$*" >>"$MODPROBE_LOG"\nexit 1\n' >"$control/bin/modprobe"
chmod +x "$control/bin/modprobe"
log=$control/modprobe.log
# what dpkg runs          DPKG_ROOT   modprobe's arguments (- for no call)
while read -r action root expected; do
    : >"$log"
    [ "$root" != - ] || root=
    [ "$expected" != - ] || expected=
    PATH="$control/bin:$PATH" MODPROBE_LOG=$log DPKG_ROOT=$root "$postinst" "$action" \
        || fail "postinst $action (DPKG_ROOT '$root') failed"
    [ "$(cat "$log")" = "$expected" ] \
        || fail "postinst $action (DPKG_ROOT '$root') ran modprobe '$(cat "$log")', not '$expected'"
done <<'EOF'
configure                 -           ppdev
abort-upgrade             -           -
configure                 /target     -
EOF
ok "postinst loads ppdev at configure, and goes on when it cannot"

if command -v apt-get >/dev/null; then
    apt-get install --simulate --no-install-recommends "$(realpath "$deb")" \
        || fail "apt could not install the package"
    ok "apt would install $(basename "$deb")"
fi

command -v lintian >/dev/null \
    || skip "lintian is missing (Debian package lintian): the package is checked, but not linted"
lintian --fail-on error,warning --display-info "$deb" \
    || fail "lintian finds errors or warnings in the package"
ok "lintian: no errors, no warnings"
