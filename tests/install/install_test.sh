#!/usr/bin/env bash
# Installs into a temporary DESTDIR and uses the installed tree as a user
# would: `sa --version`, `sa demo`, the desktop entry, the metainfo and the
# manual page, which must name every command and option `sa help` shows.
set -euo pipefail
build=$1
source_dir=$2
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
export LC_ALL=C TZ=UTC

DESTDIR=$stage cmake --install "$build" --prefix /usr >/dev/null
sa=$stage/usr/bin/sa
[ -x "$sa" ] || { echo "no installed sa in $stage/usr/bin"; exit 1; }
"$sa" --version | grep -q '^sa '

# The installed sa finds the installed module relative to itself; no path
# of the build folder is compiled in.
[ -f "$stage/usr/lib/sa/libsa.so" ] || [ -n "$(find "$stage/usr/lib" -path '*/sa/libsa.so')" ]
(cd "$stage" && "$sa" --today 2026-06-30 demo --dir demo --size small >demo.log 2>&1) ||
    { cat "$stage/demo.log"; echo "the installed sa demo failed"; exit 1; }
ls "$stage/demo/reports" | grep -q 'customer-analysis.pdf'

share=$stage/usr/share
desktop-file-validate "$share/applications/org.saproject.SA.desktop"
appstreamcli validate --no-net --pedantic "$share/metainfo/org.saproject.SA.metainfo.xml" >/dev/null
[ -f "$share/icons/hicolor/scalable/apps/org.saproject.SA.svg" ]
[ -f "$share/bash-completion/completions/sa" ]
[ -f "$share/zsh/site-functions/_sa" ]

page=$share/man/man1/sa.1
warnings=$(man -l --warnings "$page" 2>&1 >/dev/null)
[ -z "$warnings" ] || { echo "man: $warnings"; exit 1; }
rendered=$(man -l "$page" 2>/dev/null | col -b)
missing=0
commands=$("$sa" help | sed -n '/^Subcommands:/,$s/^  \([a-z-]*\).*/\1/p')
for command in $commands; do
    grep -q "^\.SS \"\?$command\b" "$page" || { echo "sa.1 has no section for: $command"; missing=1; }
    for option in $("$sa" help "$command" | grep -o -- '--[a-z][a-z-]*' | sort -u); do
        [ "$option" = --help ] && continue
        grep -qF -- "${option}" <<<"$rendered" || { echo "sa.1 does not name $command $option"; missing=1; }
    done
done
exit $missing
