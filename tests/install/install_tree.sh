#!/usr/bin/env bash
# install_tree.sh CMAKE BUILD_DIR PREFIX: a fresh `cmake --install` of the
# build into PREFIX, for the tests that look at or run the installed program.
source "$(dirname "$0")/common.sh"
cmake=$1 build=$2 prefix=$3
rm -rf "$prefix"
"$cmake" --install "$build" --prefix "$prefix"
[ -x "$prefix/bin/kelvanto-sim" ] || fail "nothing installed to $prefix/bin/kelvanto-sim"
ok "installed into $prefix"
