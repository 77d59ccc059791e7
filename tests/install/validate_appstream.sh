#!/usr/bin/env bash
# validate_appstream.sh PREFIX VERSION: appstreamcli validates the installed
# metainfo strictly and without the network, and what it points at (desktop
# entries, icon, programs) is installed.
source "$(dirname "$0")/common.sh"
need appstreamcli appstream
prefix=$1 version=$2
meta=$prefix/share/metainfo/hu.kelvanto.Kelvanto.metainfo.xml
[ -f "$meta" ] || fail "no $meta"
appstreamcli validate --no-net --strict --pedantic "$meta" || fail "the metainfo does not validate"
appstreamcli validate-tree --no-net --strict "$prefix" || fail "the installed tree does not validate"

for id in $(sed -n 's|.*<launchable type="desktop-id">\(.*\)</launchable>.*|\1|p' "$meta"); do
    [ -f "$prefix/share/applications/$id" ] || fail "launchable $id is not installed"
done
icon=$(sed -n 's|.*<icon type="stock">\(.*\)</icon>.*|\1|p' "$meta")
[ -f "$prefix/share/icons/hicolor/48x48/apps/$icon.png" ] || fail "stock icon $icon is not installed"
for b in $(sed -n 's|.*<binary>\(.*\)</binary>.*|\1|p' "$meta"); do
    [ -x "$prefix/bin/$b" ] || fail "provided binary $b is not installed"
done
grep -q "<release version=\"$version\"" "$meta" || fail "no release $version"
grep -q '<content_rating type="oars-1.1"' "$meta" || fail "no OARS content rating"
grep -q '<screenshot type="default">' "$meta" || fail "no default screenshot"
ok "metainfo valid; launchables, icon and binaries installed; release $version"
