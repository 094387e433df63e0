#!/bin/sh
# The last check of a test run: fails when a test process left one of its
# temporary folders behind in the folder given. Each is named
# quorvel-test-<pid>-XXXXXX after the process that made it; one whose process
# has ended is a leftover. Folders of processes still running (another test
# run over the same build) are left alone. A leftover is named with what it
# holds and removed, so that failed runs do not pile up.
dir=$1
status=0
for folder in "$dir"/quorvel-test-*; do
    [ -d "$folder" ] || continue
    pid=${folder##*/quorvel-test-}
    pid=${pid%%-*}
    case $pid in
        '' | *[!0-9]*) ;;
        *) kill -0 "$pid" 2>/dev/null && continue ;;
    esac
    echo "Left behind: $folder, holding: $(ls -A "$folder" 2>/dev/null | tr '\n' ' ')"
    status=1
    chmod -R u+rwx "$folder" 2>/dev/null
    rm -rf "$folder"
done
exit $status
