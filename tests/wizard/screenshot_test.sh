#!/bin/sh
# Starts the real wizard under the tests' Xvfb, waits until its window is on the screen and leaves
# a screenshot of it in the build tree (ambrecote-dialog.png) for a person to look at.
#   screenshot_test.sh BIN_DIR OUTPUT_PNG
set -u
bin=$1 out=$2
run="$(dirname "$0")/../../scripts/wine-run.sh"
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
    # Mapped is not painted: take shots until the dialog's text and controls show (many colours,
    # not the few of an empty frame); bounded. The window lies inside Wine's desktop window at the
    # root's origin.
    colours=0
    i=0
    while [ $i -lt 100 ] && [ "$colours" -le 8 ]; do
        import -window root -crop "$geometry" +repage "$out" 2>/dev/null
        colours=$(identify -format %k "$out" 2>/dev/null || echo 0)
        i=$((i + 1))
        [ "$colours" -le 8 ] && sleep 0.1
    done
    echo "screenshot of the wizard ($geometry, $colours colours): $out"
    [ "$colours" -gt 8 ] || { echo "FAIL: the wizard was never painted"; status=1; }
fi
kill "$wizard" 2>/dev/null
wait "$wizard" 2>/dev/null
exit $status
