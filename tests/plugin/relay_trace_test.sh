#!/bin/sh
# Runs trace_logons.exe under Wine's relay trace of wldap32, the global and local heaps, the
# registry reads and their change notification, the events and handles, DPAPI, the opening and
# renewal threads' start and end and the offline cache's calls, with +snoop for the host's calls of
# Corvane's exports, and fails when anything Corvane obtained was not released with its matching
# call, or the order of calls is off.
#   relay_trace_test.sh BIN_DIR TRACE_FILE
set -eu
bin=$1 trace=$2
here=$(dirname "$0")
run="$here/../../scripts/wine-run.sh"

# RelayInclude must name wldap32.* (the bare DLL name matches nothing). The thread calls show
# where an opening thread takes its reference to the DLL and where it gives it back; the wait
# shows the logon's look at the settings' event and how long it waits for an opening.
include='wldap32.*;kernel32.GlobalAlloc;kernel32.GlobalFree;kernel32.LocalAlloc;kernel32.LocalFree'
include="$include;advapi32.RegOpenKeyExW;advapi32.RegQueryValueExW;advapi32.RegNotifyChangeKeyValue;advapi32.RegCloseKey"
include="$include;kernel32.CreateEventW;kernel32.WaitForSingleObject;kernel32.CloseHandle"
include="$include;crypt32.CryptUnprotectData"
include="$include;kernel32.CreateThread;kernel32.GetModuleHandleExW;kernel32.FreeLibrary;kernel32.FreeLibraryAndExitThread"
# The offline cache: CNG, the store's files and lock, DPAPI's encryption, the descriptors and the
# known folder, and the renewal threads' start. The system's own LocalAlloc and CoTaskMemAlloc
# (ole32's forwards to combase's) show the block a call hands over.
include="$include;bcrypt.*;crypt32.CryptProtectData;kernel32.CreateMutexW;kernel32.ReleaseMutex"
include="$include;kernel32.CreateFileW;kernel32.ReadFile;kernel32.WriteFile;kernel32.FlushFileBuffers;kernel32.MoveFileExW"
include="$include;advapi32.ConvertStringSecurityDescriptorToSecurityDescriptorW;advapi32.GetSecurityInfo"
include="$include;advapi32.OpenProcessToken;shell32.SHGetKnownFolderPath;combase.CoTaskMemAlloc;combase.CoTaskMemFree"
include="$include;kernelbase.LocalAlloc;kernelbase.LocalFree;kernel32.SetThreadPriority;kernel32.ResumeThread"
WINEDEBUG=-all "$run" reg add 'HKCU\Software\Wine\Debug' /v RelayInclude /d "$include" /f >/dev/null 2>&1
status=0
WINEDEBUG=+relay,+snoop,+loaddll "$run" "$bin/trace_logons.exe" >"$trace.out" 2>"$trace" || status=$?
WINEDEBUG=-all "$run" reg delete 'HKCU\Software\Wine\Debug' /v RelayInclude /f >/dev/null 2>&1 || true
cat "$trace.out"
[ $status -eq 0 ] || { echo "trace_logons.exe failed ($status)"; exit 1; }

size=$(i686-w64-mingw32-objdump -p "$bin/Corvane.dll" | awk '$1 == "SizeOfImage" { print $2 }')
exec awk -v size_hex="$size" -f "$here/relay_trace_offline.awk" -f "$here/relay_trace_check.awk" "$trace"
