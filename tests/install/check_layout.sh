#!/usr/bin/env bash
# check_layout.sh PREFIX FILE_LIST VERSION: the installed tree has exactly the
# expected files (no test program, no fake port library), each program finds
# its own port library through its RUNPATH, the icon and metadata are the
# ones the desktop expects, and the manual pages, changelog, hardware guide
# and modules-load file are those of this version.
source "$(dirname "$0")/common.sh"
prefix=$1 list=$2 version=$3

check_file_list "$prefix" "$list"
check_runpaths "$prefix"
check_docs "$prefix" "$version"

# What the dynamic loader resolves (ldd only loads, it runs nothing).
for bin in kelvanto:hw kelvanto-sim:sim kelvanto-check:hw kelvanto-check-sim:sim; do
    flavour=${bin#*:}; bin=${bin%%:*}
    resolved=$(ldd "$prefix/bin/$bin" | awk '$1 == "libio.so" { print $3 }')
    [ -n "$resolved" ] || fail "bin/$bin: libio.so not found by the loader"
    [ "$(realpath "$resolved")" = "$(realpath "$prefix/lib/kelvanto/$flavour/libio.so")" ] \
        || fail "bin/$bin loads $resolved instead of lib/kelvanto/$flavour/libio.so"
    ok "bin/$bin loads lib/kelvanto/$flavour/libio.so"
    ldd "$prefix/bin/$bin" | grep -q 'not found' && fail "bin/$bin has unresolved libraries"
done

# The 48x48 icon really is a 48 x 48 PNG; the scalable one an SVG.
png=$prefix/share/icons/hicolor/48x48/apps/hu.kelvanto.Kelvanto.png
[ "$(od -An -tx1 -N8 "$png" | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "$png is no PNG"
size=$(od -An -tu1 -j16 -N8 "$png" | awk '{ print $1*16777216+$2*65536+$3*256+$4 "x" $5*16777216+$6*65536+$7*256+$8 }')
[ "$size" = 48x48 ] || fail "the 48x48 icon is $size"
grep -q '<svg' "$prefix/share/icons/hicolor/scalable/apps/hu.kelvanto.Kelvanto.svg" || fail "the scalable icon is no SVG"
ok "icons: 48x48 PNG and SVG"

# The version shown by the metadata is the project's.
meta=$prefix/share/metainfo/hu.kelvanto.Kelvanto.metainfo.xml
grep -q "<release version=\"$version\" date=\"[0-9]\{4\}-[0-9]\{2\}-[0-9]\{2\}\"" "$meta" \
    || fail "the metainfo has no release $version with a date"
! grep -q '@[A-Z_]*@' "$meta" || fail "the metainfo has unfilled @VARIABLES@"
ok "metainfo release $version"

# Each desktop entry starts a program that is installed.
for entry in "$prefix"/share/applications/*.desktop; do
    exe=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
    [ -x "$prefix/bin/$exe" ] || fail "$(basename "$entry") starts '$exe', which is not in bin/"
    ok "$(basename "$entry") starts bin/$exe"
done
