#!/usr/bin/env bash
# validate_desktop.sh PREFIX: desktop-file-validate on the installed desktop
# entries, and their icon is in the hicolor theme.
source "$(dirname "$0")/common.sh"
need desktop-file-validate desktop-file-utils
prefix=$1
entries=("$prefix"/share/applications/*.desktop)
[ ${#entries[@]} -eq 2 ] || fail "expected 2 desktop entries, found ${#entries[@]}"
for entry in "${entries[@]}"; do
    desktop-file-validate "$entry" || fail "$(basename "$entry") is not a valid desktop entry"
    # Warnings and hints are printed but do not fail the command: none allowed.
    [ -z "$(desktop-file-validate "$entry")" ] || fail "$(basename "$entry") has remarks"
    icon=$(sed -n 's/^Icon=//p' "$entry")
    for f in 48x48/apps/$icon.png scalable/apps/$icon.svg; do
        [ -f "$prefix/share/icons/hicolor/$f" ] || fail "$(basename "$entry"): no icon hicolor/$f"
    done
    grep -q '^Comment\[hu\]=' "$entry" || fail "$(basename "$entry") has no Hungarian comment"
    ok "$(basename "$entry") valid, icon $icon"
done
