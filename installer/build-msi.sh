#!/bin/sh
# Builds Corvane's MSI with msitools' wixl from corvane.wxs and the files in STAGE_DIR, then
# completes with msibuild what wixl cannot say:
#  - each setting component's condition is its property: wixl takes no <Condition> there, and a
#    value written without one would be emptied by a repair or reinstall without the property;
#  - the setting components are permanent (16 added to their attributes), so that uninstalling
#    keeps the settings;
#  - the properties are secure, so that msiexec passes them to the installation run as SYSTEM.
#   build-msi.sh STAGE_DIR VERSION OUTPUT_MSI
set -eu
stage=$1 version=$2 out=$3
here=$(cd "$(dirname "$0")" && pwd)
command -v wixl >/dev/null || { echo "build-msi: wixl is missing (make deps)" >&2; exit 1; }
out=$(cd "$(dirname "$out")" && pwd)/$(basename "$out")
# wixl finds the files relative to the directory it runs in.
(cd "$stage" && wixl -a x86 -D Version="$version" -o "$out" "$here/corvane.wxs")
properties="SERVER PORT BASE_DN FILTER USER_CONTAINER USER_ATTRIBUTE GROUP_ATTRIBUTE ADMIN_GROUP USER_GROUP TLS TIMEOUT"
secure="WIX_DOWNGRADE_DETECTED;WIX_UPGRADE_DETECTED" # wixl's own, for the major upgrade
for property in $properties; do
    msibuild "$out" -q "UPDATE Component SET Condition = '$property', Attributes = 20 WHERE Component = 'Setting_$property'"
    secure="$secure;$property"
done
msibuild "$out" -q "UPDATE Property SET Value = '$secure' WHERE Property = 'SecureCustomProperties'"
