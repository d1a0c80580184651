#!/usr/bin/env bash
# The shared library exports exactly the names its header declares, the
# header declares exactly the fixed interface, and the library takes nothing
# from the heap allocator.
set -euo pipefail
lib=$1
header=$2
nm=${NM:-nm}

declared=$(grep -v '^#' "$header" | grep -oE 'QUARN_API[^;(]*[ *]([A-Za-z_][A-Za-z0-9_]*) *(\(|\[|;)' |
  sed -E 's/.*[ *]([A-Za-z_][A-Za-z0-9_]*) *(\(|\[|;)$/\1/' | sort -u)
exported=$("$nm" -D --defined-only "$lib" | awk '{print $NF}' | grep -vE '^(_init|_fini|_edata|_end|__bss_start)$' | sort -u)

status=0
# The firmware's callers are linked against exactly this interface: a name
# that appears in or vanishes from the header is a change of the ABI, made
# here on purpose or not at all.
api=$(sort <<'API'
Add_Corvana_Disk_Info
Check_Mounts_OK
Check_Storage_Mount_Exist
Check_USB_Support_Sleep_Mode
Clean_End_Character
Convert_Serail_Number
Convert_Units
Copy_USB_Info
Get_Device_Path
Get_Filesystem_Type
Get_Mount_Date
Get_Password_Hint
Get_USB_Index
LIB_Convert_Char
LIB_Get_USB_Count
LIB_Get_USB_Disk_Size
LIB_Get_USB_Index
LIB_Get_USB_LABEL
LIB_Get_USB_Port
LIB_Kill_USB_Backup
LIB_Mfg_USB_Scan
LIB_Read_Unlocking_Passowrd
LIB_Save_USB_Information
LIB_Save_Unlocking_Passowrd
LIB_Scan_Proc_SCSI_USB
LIB_Scan_Proc_USB_Storage_Info
LIB_Scan_Sys_USB_Storage_Info
LIB_Scan_USB_Partition_Info
LIB_Scan_USB_Support_PWM
LIB_Scan_USB_Unlocking_Info
LIB_USB_Decode_b64
LIB_USB_Encode_b64
LIB_USB_Storage_Info_Scan
LOCK_FILE
Mfg_Scan_Proc_USB_Storage_Info
Save_USB_Add_Event
Search_Unlocking_Passwd
Show_Scan_Info
UNLOCK_FILE
active_dev
dbg_flag
debug_printf
file_lock_reg
quarn_build_info
special_stor_info
stor_info
API
)
changed=$(diff <(echo "$api") <(echo "$declared") | grep -E '^[<>]' || true)
if [ -n "$changed" ]; then
  echo "the header's interface differs from the fixed one (< dropped, > added):"; echo "$changed"; status=1
fi
extra=$(comm -13 <(echo "$declared") <(echo "$exported"))
if [ -n "$extra" ]; then
  echo "exported but not declared in the header:"; echo "$extra"; status=1
fi
heap=$("$nm" -D --undefined-only "$lib" | awk '{print $NF}' | sed 's/@.*//' |
  grep -E '^(malloc|calloc|realloc|free|strdup|strndup|_Znwj|_Znwm|_Znaj|_Znam|_ZdlPv.*|_ZdaPv.*)$' || true)
if [ -n "$heap" ]; then
  echo "imports heap functions:"; echo "$heap"; status=1
fi
missing=$(comm -23 <(echo "$declared") <(echo "$exported"))
if [ -n "$missing" ]; then
  echo "declared in the header but not exported:"; echo "$missing"; status=1
fi
# The appliance's callers are C programs: the library needs nothing of the
# C++ runtime (no exceptions, no heap, no library-side bounds checks).
cxx=$("$nm" -D --undefined-only "$lib" | awk '{print $NF}' | grep -E '@(GLIBCXX|CXXABI)_' || true)
if [ -n "$cxx" ]; then
  echo "imports from the C++ runtime:"; echo "$cxx"; status=1
fi
# On a 32-bit target every call that carries a time must be the C library's
# 64-bit-time form (__stat64_time64, __nanosleep64, ...): the 32-bit forms
# fail with EOVERFLOW for any file dated past 2038, and the appliance's clock
# gets there. A 64-bit target has only one form of each.
if [ "$(od -An -tu1 -j4 -N1 "$lib" | tr -d ' ')" = 1 ]; then
  time32=$("$nm" -D --undefined-only "$lib" | awk '{print $NF}' | sed 's/@.*//' |
    grep -E '^(stat|stat64|fstat|fstat64|lstat|lstat64|fstatat|fstatat64|fcntl|fcntl64|futimens|utimensat|utime|utimes|nanosleep|clock_nanosleep|clock_gettime|time|gettimeofday|select|pselect|ppoll|mktime|timegm|localtime|localtime_r|gmtime|gmtime_r|ctime|ctime_r|difftime)$' || true)
  if [ -n "$time32" ]; then
    echo "imports 32-bit time forms (build with _TIME_BITS=64):"; echo "$time32"; status=1
  fi
fi
# A caller that reads the table directly gets a copy of it sized from the
# symbol, so the exported objects must be exactly as large as the header says.
while read -r name bytes; do
  size=$("$nm" -D -S --defined-only "$lib" | awk -v n="$name" '$NF == n {print $2}')
  if [ -z "$size" ]; then
    echo "$name: not exported"; status=1
  elif [ $((16#$size)) -ne "$bytes" ]; then
    echo "$name: $((16#$size)) bytes, expected $bytes"; status=1
  fi
done <<'SIZES'
stor_info 839328
special_stor_info 59952
dbg_flag 4
active_dev 16
SIZES
echo "$(echo "$exported" | wc -l) exported symbols checked"
exit $status
