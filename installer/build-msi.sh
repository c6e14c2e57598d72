#!/bin/sh
# Builds Corvane's MSI with msitools' wixl from corvane.wxs and the files in STAGE_DIR, then
# completes with msibuild what wixl cannot say:
#  - each setting component's condition is its property: wixl takes no <Condition> there, and a
#    value written without one would be emptied by a repair or reinstall without the property;
#  - the setting components are permanent (16 added to their attributes), so that uninstalling
#    keeps the settings;
#  - the properties are secure, so that msiexec passes them to the installation run as SYSTEM;
#  - a TLS, TIMEOUT or PORT that Corvane would not understand stops the installation before
#    anything is written, with a message saying what the property takes.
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

# The checks are error actions (type 19), not launch conditions: under /qn Wine's msiexec logs
# no launch condition's message, but it does log an action's ActionText, and Windows logs the
# error action's own message as well. Each runs, in both sequences, right after the launch
# conditions, where nothing has been written yet. wixl makes no error actions and no ActionText.
msibuild "$out" -q 'CREATE TABLE `ActionText` (`Action` CHAR(72) NOT NULL, `Description` CHAR(0) LOCALIZABLE, `Template` CHAR(0) LOCALIZABLE PRIMARY KEY `Action`)'
sequence=100 # LaunchConditions
refuse() { # ACTION CONDITION MESSAGE; the message without ' (msibuild's SQL has no escape for it)
    sequence=$((sequence + 1))
    msibuild "$out" -q "INSERT INTO CustomAction (Action, Type, Source, Target) VALUES ('$1', 19, '', '$3')" \
        -q "INSERT INTO ActionText (Action, Description) VALUES ('$1', '$3')" \
        -q "INSERT INTO InstallExecuteSequence (Action, Condition, Sequence) VALUES ('$1', '$2', $sequence)" \
        -q "INSERT INTO InstallUISequence (Action, Condition, Sequence) VALUES ('$1', '$2', $sequence)"
}
# Windows Installer's documented rules for conditions: ~= compares without letter case; a property compared with an
# integer is compared as one if its value converts to an integer, and the comparison is false
# if it does not, so "abc", "5abc" and "1.5" never pass as numbers. What Windows makes of a sign
# or a blank around the digits is not written down, so those are refused as text; the literals
# there are not digits, as Wine would compare digits with >< and << bit by bit. Wine takes an
# optional "-" and ASCII digits as an integer but wraps them at 32 bits: it passes
# TIMEOUT=4294967306 as 10, where a value that is no 32-bit integer should fail the comparison.
refuse RefuseTls 'TLS AND NOT (TLS ~= "starttls" OR TLS ~= "ldaps")' \
    'TLS must be starttls or ldaps (any letter case), or not given.'
refuse RefuseTimeout 'TIMEOUT AND NOT (TIMEOUT >= 0 AND TIMEOUT <= 86400 AND NOT TIMEOUT >< " " AND NOT TIMEOUT << "+" AND NOT TIMEOUT << "-")' \
    'TIMEOUT must be a whole number of seconds from 0 to 86400, in digits only, or not given.'
refuse RefusePort 'PORT AND NOT (PORT >= 1 AND PORT <= 65535 AND NOT PORT >< " " AND NOT PORT << "+" AND NOT PORT << "-")' \
    'PORT must be a port number from 1 to 65535, in digits only, or not given.'
