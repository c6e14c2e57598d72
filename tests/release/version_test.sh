#!/bin/sh
# One version everywhere. The build's three binaries carry the configured version; a scratch build
# of them configured with another version carries that one, and so does the same directory
# reconfigured with a third (make dist and make build take turns so); the MSI staged from it says
# the third as its ProductVersion, and the binaries it installs carry it.
#   version_test.sh SOURCE_DIR BIN_DIR SCRATCH_DIR
set -u
root=$1 bin=$2 scratch=$3
run="$root/scripts/wine-run.sh"
configured=${CORVANE_VERSION:?run through ctest}
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# check_record WHAT FILE VERSION: the record as Explorer reads it.
check_record() {
    out=$("$run" "$bin/version_reader.exe" "Z:$2" 2>&1)
    missing=
    for line in "fixed FileVersion: $3.0" "fixed ProductVersion: $3.0" "FileVersion: $3" "ProductVersion: $3" \
        "ProductName: Corvane" "CompanyName: The Corvane developers" "OriginalFilename: $(basename "$2")"; do
        printf '%s\n' "$out" | grep -qxF -- "$line" || missing="$missing
    missing: $line"
    done
    if [ -n "$missing" ]; then
        fail "$1: $(basename "$2")$missing"
        printf '%s\n' "$out" | sed 's/^/    /'
    else
        echo "ok: $1: $(basename "$2") $3"
    fi
}
shipped="Corvane.dll corvane-admin.exe logonhost.exe"

for file in $shipped; do check_record "the build" "$bin/$file" "$configured"; done

# Two versions the build is not configured with.
first=9.8.7 second=9.9.0
[ "$configured" = $first ] && first=9.8.6
[ "$configured" = $second ] && second=9.9.1

# configure_and_build VERSION: only what the three binaries need, no tests (no GoogleTest).
configure_and_build() {
    (cd "$root" && cmake --preset win32 -B "$scratch" -DCORVANE_VERSION="$1" -DCORVANE_TESTS=OFF) \
        >"$scratch.log" 2>&1 &&
        cmake --build "$scratch" -j"$(nproc)" --target Corvane corvane-admin logonhost CorvaneSetup >>"$scratch.log" 2>&1 ||
        { echo "FAIL: the scratch build with $1:"; tail -n 30 "$scratch.log" | sed 's/^/    /'; exit 1; }
}
rm -rf "$scratch"
start=$(date +%s)
configure_and_build $first
echo "scratch build with $first: $(($(date +%s) - start)) s"
for file in $shipped; do check_record "scratch build" "$scratch/bin/$file" $first; done
start=$(date +%s)
configure_and_build $second
echo "scratch build reconfigured with $second: $(($(date +%s) - start)) s"
for file in $shipped; do check_record "reconfigured" "$scratch/bin/$file" $second; done

# The stage takes the wizard too; it has a version of its own, so the build's copy does.
cp "$bin/Ambrecote.exe" "$scratch/bin/"
msi="$scratch/Corvane-$second.msi"
if sh "$root/scripts/stage-release.sh" "$scratch/bin" "$scratch/stage" $second &&
    sh "$root/installer/build-msi.sh" "$scratch/stage" $second "$msi" "$scratch/bin/CorvaneSetup.dll"; then
    product=$(msiinfo export "$msi" Property | tr -d '\r' | awk -F '\t' '$1 == "ProductVersion" { print $2 }')
    [ "$product" = $second ] && echo "ok: the MSI's ProductVersion $product" ||
        fail "the MSI's ProductVersion is '$product', not $second"
    mkdir -p "$scratch/extracted"
    (cd "$scratch/extracted" && msiextract "$msi" >/dev/null) || fail "msiextract $msi"
    for file in $shipped; do
        found=$(find "$scratch/extracted" -name "$file" | head -n 1)
        if [ -n "$found" ]; then check_record "in the MSI" "$found" $second; else fail "the MSI holds no $file"; fi
    done
else
    fail "staging or building the MSI with $second"
fi

[ $failures -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
