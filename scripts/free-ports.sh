#!/bin/bash
# Prints COUNT distinct TCP ports on 127.0.0.1 on which nothing listens now, picked at random
# below Linux's ephemeral range, so that two checkouts (or a test run and the demo) do not meet.
#   free-ports.sh COUNT
set -eu
count=$1
picked=()
for ((try = 0; try < 500 && ${#picked[@]} < count; try++)); do
    port=$((20000 + RANDOM % 12000))
    [[ " ${picked[*]-} " == *" $port "* ]] && continue
    # bash's /dev/tcp connects; a refusal means that nothing listens there.
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
        picked+=("$port")
    fi
done
[ ${#picked[@]} -eq "$count" ] || { echo "free-ports: found ${#picked[@]} of $count" >&2; exit 1; }
echo "${picked[@]}"
