#!/bin/sh
# Starts the real wizard under the tests' Xvfb, waits until its window is on the screen and leaves
# a screenshot of it in the build tree (ambrecote-dialog.png) for a person to look at.
#   screenshot_test.sh BIN_DIR OUTPUT_PNG
set -u
bin=$1 out=$2
run="$(dirname "$0")/../env/wine-run.sh"
DISPLAY=":$(tr -d '\n' <"$CORVANE_DISPLAY_FILE")"
export DISPLAY
caption='Quorvine Configuration for Halvex Pelinor Server 4.x'

"$run" "$bin/Ambrecote.exe" >/dev/null 2>&1 &
wizard=$!
geometry=""
i=0
while [ $i -lt 100 ] && [ -z "$geometry" ]; do
    geometry=$(xwininfo -root -tree 2>/dev/null | grep -F "\"$caption\"" | grep -oE '[0-9]+x[0-9]+\+-?[0-9]+\+-?[0-9]+' | head -n1)
    i=$((i + 1))
    sleep 0.1
done
status=0
if [ -z "$geometry" ]; then
    echo "FAIL: the wizard's window did not appear on display $DISPLAY"
    status=1
else
    sleep 0.5 # let it paint
    # The window lies inside Wine's desktop window at the root's origin.
    import -window root -crop "$geometry" +repage "$out"
    echo "screenshot of the wizard ($geometry): $out"
    [ -s "$out" ] || { echo "FAIL: no screenshot written"; status=1; }
fi
kill "$wizard" 2>/dev/null
wait "$wizard" 2>/dev/null
exit $status
