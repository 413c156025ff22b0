# Shared by the installer's tests (sourced): a fresh 64-bit Wine prefix of the test's own that
# says it is Windows 10 (Wine's own default is an older Windows, which the installer refuses),
# with the Chinese code page 936 where the Windows build has made its zh_CN locale, removed at
# the end, and the helpers the tests share (use_prefix makes and chooses another prefix, a
# 32-bit one for instance). Skips (exit 77) without Wine or without the Windows build's
# installer. Wine gets no display unless keep_display=1 was set before.
#   source wine-prefix.sh WINDOWS_BUILD_FOLDER [WIN7_BUILD_FOLDER]
# dist is the x64 edition's folder, win7_dist the win7 edition's (build/windows-win7 unless
# named), setup the installer and setup_editions the editions it carries ("x64 win7").
build="$(realpath -m "${1:?usage: TEST WINDOWS_BUILD_FOLDER [WIN7_BUILD_FOLDER]}")"
tests_folder="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repository="$(cd "$tests_folder/../.." && pwd)"
dist="$build/dist/Tevrok"
win7_dist="$(realpath -m "${2:-$build-win7}")/dist/Tevrok"
setup=""
for f in "$build"/Tevrok-*-setup.exe; do [ -f "$f" ] && setup=$f; done
if [ -z "$setup" ] || [ ! -d "$dist" ]; then
  echo "skipped: no installer in $build (scripts/build-windows makes it)"
  exit 77
fi
for tool in wine wineboot wineserver winepath makensis python3 wrestool; do
  command -v "$tool" >/dev/null || {
    echo "skipped: $tool is not installed"
    exit 77
  }
done

# The version information of a Windows program: its StringFileInfo's values, one NAME=VALUE a
# line (UTF-16 in the file).
version_strings() {
  wrestool -x --raw -t 16 "$1" 2>/dev/null | python3 -c '
import struct
import sys
data = sys.stdin.buffer.read()
def text(at):
    end = at
    while data[end:end + 2] != b"\0\0":
        end += 2
    return data[at:end].decode("utf-16-le"), end + 2
def align(at):
    return (at + 3) & ~3
# Each block: length, value length (in words for text), type, key, then its value and its
# children, each on a 32-bit boundary. The strings are the blocks three deep (VS_VERSION_INFO,
# StringFileInfo, a language'"'"'s table); VarFileInfo'"'"'s go no deeper than two.
def block(at, depth):
    length, value_length, kind = struct.unpack_from("<HHH", data, at)
    key, after = text(at + 6)
    after = align(after)
    if depth == 3 and value_length:
        print(f"{key}={text(after)[0]}")
    after = align(after + (value_length * 2 if kind == 1 else value_length))
    while after < at + length:
        after = align(block(after, depth + 1))
    return at + length
block(0, 0)
'
}
setup_editions=$(version_strings "$setup" | sed -n 's/^Editions=//p')

work="$(mktemp -d "${TMPDIR:-/tmp}/tevrok-installer.XXXXXX")"
cleanup() {
  local prefix
  for prefix in "$work"/wine*; do
    [ ! -d "$prefix" ] || WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT
[ "${keep_display:-0}" -eq 1 ] || unset DISPLAY
unset WAYLAND_DISPLAY
export WINEPREFIX="$work/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" HOME="$work/home" LC_ALL=C.UTF-8
# Wine's programs take their code page from the Unix locale; the test's own tools keep C.UTF-8.
wine_locale=(LC_ALL=C.UTF-8)
[ ! -f "$build/locale/zh_CN.UTF-8/LC_CTYPE" ] || wine_locale=(LOCPATH="$build/locale" LC_ALL=zh_CN.UTF-8)
wine() { env "${wine_locale[@]}" wine "$@"; }
wineboot() { env "${wine_locale[@]}" wineboot "$@"; }
mkdir -p "$HOME"
wineboot -i >/dev/null 2>&1
wineserver -w
# Sets the Windows version the prefix reports: win10, win81, win7, vista.
windows_version() {
  wine reg add 'HKCU\Software\Wine' /v Version /d "$1" /f >/dev/null 2>&1
  wineserver -w
}
windows_version win10
# Makes the programs that follow run in the prefix NAME of this test, made on first use with the
# architecture ARCH (win64, win32) and set to Windows 10; "" is the first prefix. The server of
# the prefix left stays up.
use_prefix() {
  export WINEPREFIX="$work/wine${1:+-$1}"
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    WINEARCH="${2:-win64}" wineboot -i >/dev/null 2>&1
    wineserver -w
    windows_version win10
  fi
}

failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}
finish() {
  if [ "$failures" -gt 0 ]; then
    echo "$failures failure(s)"
    exit 1
  fi
  echo "$1"
}
# A Windows folder of the prefix (an environment variable's value) as a Unix path.
windows_folder() { winepath -u "$(wine cmd /c echo "%$1%" 2>/dev/null | tr -d '\r')" 2>/dev/null; }
unix_path() { winepath -u "$1" 2>/dev/null; }
windows_path() { winepath -w "$1" 2>/dev/null; }

uninstall_key='Software\Microsoft\Windows\CurrentVersion\Uninstall\Tevrok'
browser_key='Software\Microsoft\Internet Explorer\Main\FeatureControl\FEATURE_BROWSER_EMULATION'
# A value of a registry key (ROOT\KEY [VIEW]), empty when it or the key is missing: a text as it
# is, a number as 0x... . It is read from the key's export, since reg query prints in the
# console's code page, which has no Chinese here; the view is 64 (the 64-bit view, where the
# installer writes its entry) unless 32 is given.
registry_value() {
  rm -f "$WINEPREFIX/drive_c/value.reg"
  wine reg export "$1" 'C:\value.reg' "/reg:${3:-64}" /y >/dev/null 2>&1 || return 0
  python3 - "$WINEPREFIX/drive_c/value.reg" "$2" <<'EOF'
import re
import sys
text = open(sys.argv[1], "rb").read().decode("utf-16")
unescape = lambda s: re.sub(r"\\(.)", r"\1", s)
for line in text.splitlines():
    m = re.match(r'^"((?:[^"\\]|\\.)*)"=(.*)$', line)
    if not m or unescape(m.group(1)) != sys.argv[2]:
        continue
    value = m.group(2)
    if value.startswith("dword:"):
        print(hex(int(value[6:], 16)))
    elif value.startswith('"'):
        print(unescape(value[1:-1]))
    break
EOF
}
registered() { wine reg query "$1" /reg:64 >/dev/null 2>&1; }

# Runs a program of the prefix and echoes its exit status (the tests compare it).
status_of() {
  local status=0
  wine "$@" >"$work/last.out" 2>&1 || status=$?
  echo "$status"
}
# The same for an uninstaller that copies itself to a temporary folder and runs from there:
# its first copy ends at once; wineserver -w waits for the second (and for every other program
# of the prefix, so none may be running).
status_of_uninstaller() {
  local status
  status=$(status_of "$@")
  wineserver -w
  echo "$status"
}

# Runs a command line exactly as written (Wine would quote each argument with a blank, and the
# installer takes /D= only unquoted) and echoes its exit status.
status_of_command_line() {
  [ -f "$work/command-line.exe" ] ||
    makensis -V1 -DOUTFILE="$work/command-line.exe" "$tests_folder/command-line.nsi" >/dev/null
  { printf '\xff\xfe' && printf '%s' "$1" | iconv -f UTF-8 -t UTF-16LE; } >"$WINEPREFIX/drive_c/command-line.txt"
  status_of "$work/command-line.exe" '/file=C:\command-line.txt'
}

# The distributable folder's files, then a line per file of FOLDER with its checksum (the
# program files of an installation, to compare before and after).
program_files() { (cd "$dist" && find . -type f | sed 's|^\./||' | LC_ALL=C sort) && echo uninstall.exe; }
program_sums() {
  local folder=$1 f
  program_files | while IFS= read -r f; do
    if [ -f "$folder/$f" ]; then
      echo "$(sha256sum <"$folder/$f" | cut -c1-64) $f"
    else
      echo "missing $f"
    fi
  done
}
# Every file and folder under FOLDER with its checksum, but the day's logs, which a running
# program writes.
folder_sums() {
  (cd "$1" && find . -path ./log -prune -o -print | LC_ALL=C sort | while IFS= read -r f; do
    if [ -f "$f" ]; then echo "$(sha256sum <"$f" | cut -c1-64) $f"; else echo "folder $f"; fi
  done)
}
# Files kept aside by an installer run that should have put them back or removed them.
kept_files() { find "$1" -name '*.setup-old' 2>/dev/null; }

# A program of the installation that runs until the prefix's programs are ended: the window on
# Qt's offscreen platform, which writes tumbel.ini once it has taken the installation's lock.
start_window() {
  local folder=$1 i
  (cd "$folder" && exec env "${wine_locale[@]}" wine ./Tevrok.exe -platform offscreen >"$work/window.out" 2>&1 &)
  for i in $(seq 600); do
    [ -f "$folder/tumbel.ini" ] && [ -f "$folder/tevrok.lock" ] && return 0
    sleep 0.1
  done
  fail "Tevrok.exe did not start in $folder: $(cat "$work/window.out")"
  return 1
}
end_programs() {
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
}

# Holds a file of the prefix (a Windows path) open as another program would, shared for reading
# only, until release_file: it can be neither renamed, nor replaced, nor removed meanwhile.
hold_file() {
  [ -f "$work/file-holder.exe" ] ||
    makensis -V1 -DOUTFILE="$work/file-holder.exe" "$tests_folder/file-holder.nsi" >/dev/null
  rm -f "$WINEPREFIX/drive_c/holder-stop" "$WINEPREFIX/drive_c/holder-stop.ready"
  (wine "$work/file-holder.exe" "/file=$1" '/stop=C:\holder-stop' >/dev/null 2>&1 &)
  for _ in $(seq 100); do [ -f "$WINEPREFIX/drive_c/holder-stop.ready" ] && return 0; sleep 0.1; done
  fail "the file holder did not start"
}
release_file() {
  touch "$WINEPREFIX/drive_c/holder-stop"
  wineserver -w
}

# An installer of the same folder with another version and the first program file changed, so
# that an upgrade from it shows which files are whose: make_old_setup VERSION SETUP.
make_old_setup() {
  local old="$work/old-dist/Tevrok"
  rm -rf "$work/old-dist"
  mkdir -p "$work/old-dist"
  cp -aL "$dist" "$old"
  # Bytes after a program's end are not loaded: it still runs, with other checksums.
  printf 'the older build\n' >>"$old/Tevrok.exe"
  printf 'the older build\n' >>"$old/Qt6Core.dll"
  "$repository/scripts/windows/make-installer" --settings "$build/installer-settings.nsh" \
    --edition "x64=$old" --out "$2" --version "$1" --fast
}
