#!/bin/sh
# A throwaway PostgreSQL server for the tests: a cluster in a fresh temporary
# folder, listening on a Unix socket in that folder only (no TCP).
#   server.sh start INFO   starts it; INFO receives the socket folder
#   server.sh start INFO stats   the same, counting statements (pg_stat_statements)
#   server.sh start INFO bench   counting statements, every commit durable, and
#                                the memory and WAL room an admin would give it
#   server.sh stop INFO    stops it and removes the folder
# initdb refuses to run as root, so as root the server runs as `nobody`.
set -eu
info=$2
case "$1" in
start)
    "$0" stop "$info"
    bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
    [ -x "$bin/initdb" ] || { echo "no PostgreSQL server binaries" >&2; exit 1; }
    dir=$(mktemp -d "${TMPDIR:-/tmp}/sa-pg-XXXXXX")
    echo "$dir" >"$info.dir"
    as=""
    if [ "$(id -u)" = 0 ]; then
        chown nobody "$dir"
        as="setpriv --reuid=nobody --regid=$(id -g nobody) --clear-groups --reset-env"
    fi
    cd "$dir"
    $as "$bin/initdb" -D "$dir/data" -U sa --auth=trust -E UTF8 --locale=C >"$dir/initdb.log" 2>&1 ||
        { cat "$dir/initdb.log" >&2; exit 1; }
    # The tests need no durability; what a benchmark measures does.
    settings="-c fsync=off -c full_page_writes=off"
    case "${3:-}" in
    stats) settings="$settings -c shared_preload_libraries=pg_stat_statements" ;;
    bench) settings="-c shared_preload_libraries=pg_stat_statements -c shared_buffers=1GB \
-c wal_buffers=64MB -c max_wal_size=2GB -c checkpoint_timeout=30min -c wal_compression=lz4" ;;
    esac
    $as "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
        -o "-c listen_addresses='' -k $dir -c max_connections=300 $settings" \
        start >/dev/null || { cat "$dir/server.log" >&2; exit 1; }
    echo "$dir" >"$info"
    ;;
stop)
    [ -f "$info.dir" ] || exit 0
    dir=$(cat "$info.dir")
    bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
    as=""
    [ "$(id -u)" = 0 ] && as="setpriv --reuid=nobody --regid=$(id -g nobody) --clear-groups --reset-env"
    cd /
    [ -d "$dir/data" ] && $as "$bin/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
    rm -rf "$dir" "$info" "$info.dir"
    ;;
*)
    echo "usage: $0 start|stop INFO" >&2
    exit 2
    ;;
esac
