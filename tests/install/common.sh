# Shared by the install tests (sourced). Exit code 77 is a skip for ctest.
set -euo pipefail

fail() { echo "FAIL: $*" >&2; exit 1; }
skip() { echo "SKIP: $*"; exit 77; }
ok()   { echo "ok: $*"; }
# need COMMAND DEBIAN-PACKAGE: skips the test when a tool is not installed.
need() { command -v "$1" >/dev/null 2>&1 || skip "$1 is missing (Debian package $2)"; }

# The RUNPATH (or RPATH) of an ELF file, empty when it has none.
runpath() {
    readelf -d "$1" | sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]$/\2/p'
}

# check_runpaths ROOT: the programs under ROOT find their own flavour of the
# port library, and the libraries need no search path at all.
check_runpaths() {
    local root=$1 flavour bin rp lib
    for bin in kelvanto:hw kelvanto-sim:sim kelvanto-check:hw kelvanto-check-sim:sim; do
        flavour=${bin#*:}; bin=${bin%%:*}
        rp=$(runpath "$root/bin/$bin")
        # shellcheck disable=SC2016 # $ORIGIN is literal
        [ "$rp" = '$ORIGIN/../lib/kelvanto/'"$flavour" ] \
            || fail "RUNPATH of bin/$bin is '$rp', not '\$ORIGIN/../lib/kelvanto/$flavour'"
        case ":$rp:" in *::*) fail "RUNPATH of bin/$bin has an empty entry: '$rp'" ;; esac
        readelf -d "$root/bin/$bin" | grep -q 'RPATH)' && fail "bin/$bin has an old-style RPATH"
        ok "bin/$bin RUNPATH $rp"
    done
    for lib in "$root"/lib/kelvanto/*/libio.so; do
        rp=$(runpath "$lib")
        [ -z "$rp" ] || fail "${lib#"$root"/} has a RUNPATH: '$rp'"
    done
    ok "the port libraries carry no RUNPATH"
}

# check_file_list ROOT LIST: the regular files and links under ROOT are
# exactly those of LIST (paths relative to ROOT, one a line).
check_file_list() {
    local root=$1 list=$2 actual
    actual=$(cd "$root" && find . \( -type f -o -type l \) | sed 's|^\./||' | LC_ALL=C sort)
    if ! diff -u <(LC_ALL=C sort "$list") <(echo "$actual"); then
        fail "the files under $root differ from $(basename "$list") (- expected, + found)"
    fi
    ok "exactly the $(wc -l <"$list") expected files"
}

# In a sanitizer build, leaks that system libraries keep until the end of the
# process are not the program's (see lsan.supp); no effect in other builds.
sanitizer_options() {
    export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/lsan.supp:print_suppressions=0"
}

# check_docs ROOT VERSION: the documents under ROOT (a prefix, or usr/ of the
# package). Each program has a manual page made for VERSION, and every file
# under /usr that a page names is there; the changelog's latest entry is
# VERSION; the hardware guide is the source tree's; the modules-load file
# loads ppdev and says why.
check_docs() {
    local root=$1 version=$2 program page path
    for program in kelvanto kelvanto-sim kelvanto-check kelvanto-check-sim; do
        page=$root/share/man/man1/$program.1.gz
        gzip -t "$page" 2>/dev/null || fail "share/man/man1/$program.1.gz is not a gzip file"
        gzip -dc "$page" | grep -q "^\.TH \"$program\" \"1\" \"[0-9-]*\" \"Kelvanto $version\"" \
            || fail "$program.1 is not the manual page of $program $version: $(gzip -dc "$page" | grep '^\.TH')"
        # (roff writes a dot inside a word as ".\&")
        for path in $(gzip -dc "$page" | sed 's/\\&//g' | grep -o '/usr/[A-Za-z0-9_./-]*[A-Za-z0-9_]' | sort -u); do
            # The PCI ID database is another package's, one that Kelvanto recommends.
            [ "$path" = /usr/share/misc/pci.ids ] && continue
            [ -e "$root/${path#/usr/}" ] || fail "$program.1 names $path, which is not installed"
        done
        ok "$program(1) for $version; the files it names are installed"
    done

    local latest
    latest=$(gzip -dc "$root/share/doc/kelvanto/changelog.gz" | head -n 1)
    [[ $latest == "kelvanto ($version) "* ]] \
        || fail "the changelog's latest entry is '$latest', not kelvanto ($version)"
    ok "changelog: $latest"

    cmp "$root/share/doc/kelvanto/hardware.md" "$(dirname "${BASH_SOURCE[0]}")/../../docs/hardware.md" \
        || fail "share/doc/kelvanto/hardware.md differs from docs/hardware.md"
    ok "share/doc/kelvanto/hardware.md is docs/hardware.md"

    local conf=$root/lib/modules-load.d/kelvanto.conf
    [ "$(grep -v '^[#;]' "$conf" | grep -v '^[[:space:]]*$')" = ppdev ] \
        || fail "lib/modules-load.d/kelvanto.conf loads something else than ppdev: $(cat "$conf")"
    grep -q '^#' "$conf" || fail "lib/modules-load.d/kelvanto.conf does not say why it loads ppdev"
    ok "lib/modules-load.d/kelvanto.conf loads ppdev"
}

# sanitizer_preload BIN DIR: what a sanitizer build's BIN must have in
# LD_PRELOAD before anything else: the sanitizer's runtime, which must come
# first among the loaded libraries, then DIR's libkelvanto_keeploaded.so,
# which keeps every library loaded until the end, so that each frame of a
# leak report names its library (keeploaded.cpp). Empty in other builds.
sanitizer_preload() {
    local asan keep=$2/libkelvanto_keeploaded.so
    asan=$(ldd "$1" | awk '$1 ~ /^libasan\.so/ { print $3 }')
    [ -n "$asan" ] || return 0
    [ -f "$keep" ] || fail "$keep is missing: build the target kelvanto_keeploaded"
    echo "$asan:$keep"
}

# probe_preload BIN PROBE: the LD_PRELOAD value that puts PROBE into BIN.
probe_preload() {
    local first
    first=$(sanitizer_preload "$1" "$(dirname "$2")")
    echo "${first:+$first:}$2"
}

# run_probed OUT LIMIT BIN PROBE [VAR=VALUE...]: runs BIN on the offscreen
# platform with the close probe preloaded, and the given variables, its
# output in OUT; sets rc to its exit status (124: still running after LIMIT
# seconds).
run_probed() {
    local out=$1 limit=$2 bin=$3 probe=$4 preload runtime
    shift 4
    preload=$(probe_preload "$bin" "$probe")
    runtime=$(mktemp -d)
    sanitizer_options
    rc=0
    timeout "$limit" env -u LD_LIBRARY_PATH QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$runtime" "$@" \
        LD_PRELOAD="$preload" "$bin" >"$out" 2>&1 || rc=$?
    rm -rf "$runtime"
}
