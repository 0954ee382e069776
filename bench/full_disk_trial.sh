#!/usr/bin/env bash
# The journal's folder on a nearly full file system of each kind (tmpfs, ext4, btrfs, xfs; loop images made
# here, so it needs root and mkfs.btrfs / mkfs.xfs): the run must stop before the move it cannot record, with
# its line and status 3 (or rename nothing when not even the journal can be made), never be ended by a
# signal, and undo must take back every file it recorded. Manual, not part of the test command.
#   full_disk_trial.sh CLI [FILES]
set -uo pipefail
cli=$1
files=${2:-2000}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../tests/concurrency/folders.sh"
work=$(mktemp -d)
trap 'for m in "$work"/m-*; do umount "$m" 2>/dev/null; done; rm -rf "$work"' EXIT
status=0
for kind in tmpfs ext4 btrfs xfs; do
    m=$work/m-$kind
    mkdir -p "$m"
    case $kind in
    tmpfs) mount -t tmpfs -o size=64k tmpfs "$m" ;;
    *)
        truncate -s 320M "$work/$kind.img"
        options=(-q)
        [[ $kind == ext4 ]] && options+=(-m 0) # no blocks kept for root, who runs this
        "mkfs.$kind" "${options[@]}" "$work/$kind.img" >/dev/null 2>&1 && mount -o loop "$work/$kind.img" "$m"
        ;;
    esac || { echo "$kind: cannot be mounted here, skipped"; continue; }
    # A few hundred kilobytes free: the journal of the run fills them.
    avail=$(df --output=avail -B1 "$m" | tail -1)
    leave=$((260 * 1024))
    ((avail > leave)) && fallocate -l $((avail - leave)) "$m/fill"
    make_folder "$work/f" "$files"
    XDG_STATE_HOME=$m/state "$cli" "$work/f" >"$work/out" 2>"$work/err"
    run=$?
    XDG_STATE_HOME=$m/state "$cli" --undo >"$work/undo" 2>&1
    back=$(find "$work/f" -name 'in*.xml' | wc -l)
    printf '%-6s run status %d, %d renamed before the stop, stop lines %d; undo: %s, %d of %d under their first names\n' \
        "$kind" "$run" "$(grep -c '  ->  ' "$work/out")" "$(grep -c 'registro per annullare' "$work/err")" \
        "$(tail -1 "$work/undo")" "$back" "$files"
    ((run >= 128 || back != files)) && status=1
    rm -rf "$work/f"
    umount "$m"
done
exit $status
