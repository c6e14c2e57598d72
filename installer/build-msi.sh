#!/bin/sh
# Builds Corvane's MSI with msitools' wixl from corvane.wxs and the files in STAGE_DIR, then
# completes with msibuild what wixl cannot say:
#  - each setting component's condition is its property: wixl takes no <Condition> there, and a
#    value written without one would be emptied by a repair or reinstall without the property;
#  - the setting components are permanent (16 added to their attributes), so that uninstalling
#    keeps the settings;
#  - the properties are secure, so that msiexec passes them to the installation run as SYSTEM;
#  - a TLS, TIMEOUT, PORT, SCHEMA, NESTING, AD_GROUPS, OFFLINE_DAYS, OFFLINE_USERS or
#    OFFLINE_ATTEMPTS that Corvane would not understand, and a BIND_DN without a password given or
#    stored, stop the installation before anything is written, with a message saying what the
#    property takes;
#  - BIND_PASSWORD is hidden from the log and stored by CorvaneSetup.dll's deferred action, run
#    as SYSTEM, which gets it as CustomActionData: never on a command line;
#  - the offline logons' folder and Corvane's above it get their access lists from
#    CorvaneSetup.dll, as SYSTEM, which empties and removes the first on uninstall, not on an
#    upgrade.
#   build-msi.sh STAGE_DIR VERSION OUTPUT_MSI SETUP_ACTIONS_DLL
set -eu
[ $# -eq 4 ] || { echo "usage: build-msi.sh STAGE_DIR VERSION OUTPUT_MSI SETUP_ACTIONS_DLL" >&2; exit 2; }
stage=$1 version=$2 out=$3 actions=$4
here=$(cd "$(dirname "$0")" && pwd)
command -v wixl >/dev/null || { echo "build-msi: wixl is missing (make deps)" >&2; exit 1; }
[ -f "$actions" ] || { echo "build-msi: $actions is missing (build CorvaneSetup)" >&2; exit 1; }
out=$(cd "$(dirname "$out")" && pwd)/$(basename "$out")
actions=$(cd "$(dirname "$actions")" && pwd)/$(basename "$actions")
# wixl finds the files relative to the directory it runs in, and takes no absolute name.
stage=$(cd "$stage" && pwd)
(cd "$stage" && wixl -a x86 -D Version="$version" -D SetupActions="$(realpath --relative-to="$stage" "$actions")" \
    -o "$out" "$here/corvane.wxs")
# Each setting's component is named after the property it writes.
properties=$(sed -n 's/.*<Component Id="Setting_\([A-Z_]*\)".*/\1/p' "$here/corvane.wxs")
secure="WIX_DOWNGRADE_DETECTED;WIX_UPGRADE_DETECTED" # wixl's own, for the major upgrade
for property in $properties; do
    msibuild "$out" -q "UPDATE Component SET Condition = '$property', Attributes = 20 WHERE Component = 'Setting_$property'"
    secure="$secure;$property"
done
# The password and whether one is stored are secure too, so that they reach the run as SYSTEM;
# hidden, with the deferred action's own property, so that Windows never logs their values.
msibuild "$out" -q "UPDATE Property SET Value = '$secure;BIND_PASSWORD;STOREDBINDPASSWORD' WHERE Property = 'SecureCustomProperties'" \
    -q "INSERT INTO Property (Property, Value) VALUES ('MsiHiddenProperties', 'BIND_PASSWORD;StoreBindPasswordAction;STOREDBINDPASSWORD')"

# The checks are error actions (type 19), not launch conditions: under /qn Wine's msiexec logs
# no launch condition's message, but it does log an action's ActionText, and Windows logs the
# error action's own message as well. Each runs, in both sequences, right after the launch
# conditions, where nothing has been written yet. wixl makes no error actions and no ActionText.
msibuild "$out" -q 'CREATE TABLE `ActionText` (`Action` CHAR(72) NOT NULL, `Description` CHAR(0) LOCALIZABLE, `Template` CHAR(0) LOCALIZABLE PRIMARY KEY `Action`)'
# CorvaneSetup.dll's actions, from the Binary table (type 1); msidbCustomActionTypeInScript 1024,
# NoImpersonate 2048, HideTarget 8192; type 51 sets a property.
action() { # ACTION TYPE SOURCE TARGET
    msibuild "$out" -q "INSERT INTO CustomAction (Action, Type, Source, Target) VALUES ('$1', $2, '$3', '$4')"
}
sequence() { # TABLE ACTION CONDITION SEQUENCE
    msibuild "$out" -q "INSERT INTO $1 (Action, Condition, Sequence) VALUES ('$2', '$3', $4)"
}
sequence_both() { # ACTION CONDITION SEQUENCE
    sequence InstallExecuteSequence "$@"
    sequence InstallUISequence "$@"
}
action CheckDwordProperties 1 SetupActions CheckDwordProperties
sequence_both CheckDwordProperties "NESTING OR OFFLINE_ATTEMPTS" 101
refused=110 checks=130 # the marks, then ForgetRefusedPassword at 129, then the checks
refuse() { # ACTION CONDITION MESSAGE; the message without ' (msibuild's SQL has no escape for it)
    refused=$((refused + 1)) checks=$((checks + 1))
    # The same condition marks the installation refused first (a condition holds 255 characters,
    # too few for all of them at once).
    action "Mark$1" 51 InstallRefused 1
    sequence_both "Mark$1" "$2" $refused
    action "$1" 19 '' "$3"
    msibuild "$out" -q "INSERT INTO ActionText (Action, Description) VALUES ('$1', '$3')"
    sequence_both "$1" "$2" $checks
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
refuse RefuseSchema 'SCHEMA AND NOT (SCHEMA ~= "rfc2307" OR SCHEMA ~= "rfc2307bis" OR SCHEMA ~= "ad")' \
    'SCHEMA must be rfc2307, rfc2307bis or ad (any letter case), or not given.'
refuse RefuseNesting 'NESTING AND NOT NestingUnderstood' \
    'NESTING must be a whole number of levels from 0 to 4294967295, in digits only, or not given.'
refuse RefuseAdGroups 'AD_GROUPS AND NOT (AD_GROUPS ~= "token" OR AD_GROUPS ~= "in_chain")' \
    'AD_GROUPS must be token or in_chain (any letter case), or not given.'
refuse RefuseOfflineDays 'OFFLINE_DAYS AND NOT (OFFLINE_DAYS >= 0 AND OFFLINE_DAYS <= 365 AND NOT OFFLINE_DAYS >< " " AND NOT OFFLINE_DAYS << "+" AND NOT OFFLINE_DAYS << "-")' \
    'OFFLINE_DAYS must be a whole number of days from 0 to 365, in digits only, or not given.'
refuse RefuseOfflineUsers 'OFFLINE_USERS AND NOT (OFFLINE_USERS >= 1 AND OFFLINE_USERS <= 50 AND NOT OFFLINE_USERS >< " " AND NOT OFFLINE_USERS << "+" AND NOT OFFLINE_USERS << "-")' \
    'OFFLINE_USERS must be a whole number of users from 1 to 50, in digits only, or not given.'
refuse RefuseOfflineAttempts 'OFFLINE_ATTEMPTS AND NOT OfflineAttemptsUnderstood' \
    'OFFLINE_ATTEMPTS must be a whole number of attempts from 0 to 4294967295, in digits only, or not given.'
refuse RefuseBindDn 'BIND_DN AND NOT BIND_PASSWORD AND NOT STOREDBINDPASSWORD' \
    'BIND_DN needs BIND_PASSWORD (in a transform, never on the command line) unless a password is stored already.'

# A refused installation ends before the password is handed on, and Wine logs every property
# at the end, hidden or not: it is emptied first.
action ForgetRefusedPassword 1 SetupActions ForgetBindPassword
sequence_both ForgetRefusedPassword "BIND_PASSWORD AND InstallRefused" 129
# Deferred actions take their data when they are scheduled, after InstallInitialize (1500): the
# property named after the action, set from BIND_PASSWORD right before, then emptied with it.
action SetStoreBindPassword $((51 + 8192)) StoreBindPasswordAction '[BIND_PASSWORD]'
action StoreBindPasswordAction $((1 + 1024 + 2048 + 8192)) SetupActions StoreBindPasswordAction
action ForgetBindPassword 1 SetupActions ForgetBindPassword
sequence InstallExecuteSequence SetStoreBindPassword BIND_PASSWORD 1501
sequence InstallExecuteSequence StoreBindPasswordAction BIND_PASSWORD 1502
sequence InstallExecuteSequence ForgetBindPassword '' 1503

# The offline logons' folder, by the same two steps: its and Corvane's access lists once
# CreateFolders (3700) has made them, and, before RemoveFiles (3500) and RemoveFolders (3600) look
# at it, its files and itself when its component goes, except in the uninstall a major upgrade
# makes of the old version.
action SetLockOfflineFolder 51 LockOfflineFolder '[OFFLINEDIR]'
action LockOfflineFolder $((1 + 1024 + 2048)) SetupActions LockOfflineFolder
action SetRemoveOfflineFolder 51 RemoveOfflineFolder '[OFFLINEDIR]'
action RemoveOfflineFolder $((1 + 1024 + 2048)) SetupActions RemoveOfflineFolder
sequence InstallExecuteSequence SetLockOfflineFolder '$OfflineFolder = 3' 3701
sequence InstallExecuteSequence LockOfflineFolder '$OfflineFolder = 3' 3702
sequence InstallExecuteSequence SetRemoveOfflineFolder '$OfflineFolder = 2 AND NOT UPGRADINGPRODUCTCODE' 3401
sequence InstallExecuteSequence RemoveOfflineFolder '$OfflineFolder = 2 AND NOT UPGRADINGPRODUCTCODE' 3402
