# The end-to-end scenarios: each function scenario_NAME is one CTest test
# (e2e.NAME), run by e2e/run_scenario.sh with lib.sh loaded and $SCENARIO_DIR
# empty. A scenario lays out the install folder, packs an updater with
# updpack, lets the driver play the user around one run of it under Wine,
# and checks the boxes, the exit status and the files.

# --- building blocks -------------------------------------------------------

OLD_LIST=$'Quenlith.exe\ndata01.pak\n'

# The files of an update, in package order after fwn.hvl: data01.pak is
# already in the uninstall list, the others are new to it.
make_payload() {
  local dir=$SCENARIO_DIR/files
  mkdir -p "$dir"
  python3 - "$dir" <<'PY'
import sys
d = sys.argv[1]
open(d + "/data01.pak", "wb").write(bytes((i * 7 + 3) % 256 for i in range(70000)))
open(d + "/script.pak", "wb").write(bytes((i * 13 + 1) % 251 for i in range(5000)))
open(d + "/readme.txt", "wb").write(b"Quenlith update\r\n")
PY
  PAYLOAD=("$dir/data01.pak" "$dir/script.pak" "$dir/readme.txt")
}

# The install folder of an installed game: an old data01.pak and script.pak
# and the uninstall list. Pass the Linux folder to use another one.
fresh_install() {
  local dir=${1:-$INSTALL_DIR}
  rm -rf "$dir"
  mkdir -p "$dir"
  printf 'old data\n' >"$dir/data01.pak"
  printf 'old script\n' >"$dir/script.pak"
  write_list "$dir/uninst.lst" "$OLD_LIST"
}

pack() {
  local out=$1
  shift
  "$UPDPACK" create -q -o "$out" --stub "$UPDATER_STUB" "$@" || die "updpack create failed"
}

# File position and size of an entry, from updpack list.
entry_field() {
  local exe=$1 name=$2 column=$3
  "$UPDPACK" list "$exe" | awk -v n="$name" -v c="$column" '$2 == n { print $c }'
}

# Runs the driver around the updater EXE; the driver's log ends in
# $SCENARIO_DIR/driver.log. Driver options go before EXE. A run is tried
# again only when Wine failed on its own (its server or desktop died, a Wine
# process was killed under qemu, or the updater never started) before any
# box was answered, so that nothing has changed yet; the output says so.
# Anything else is the run's result.
drive() {
  local args=("$@")
  local exe=${args[-1]} attempt start ran
  unset 'args[-1]'
  DRIVER_LOG=$SCENARIO_DIR/driver.log
  for attempt in 1 2 3; do
    rm -f "$DRIVER_LOG"
    : >"$SCENARIO_DIR/wine.log"
    log "running $(basename "$exe") under Wine"
    start=$SECONDS
    wine_watch
    ran=0
    wine_run "the driver around $(basename "$exe")" 300 "$SCENARIO_DIR/wine.log" \
      "$DRIVER" --log "$(winpath "$DRIVER_LOG")" "${args[@]}" "$(winpath "$exe")" || ran=$?
    if [ $ran = 0 ]; then
      log "driver done in $((SECONDS - start)) s; what it saw:"
      sed 's/^/    /' "$DRIVER_LOG"
    else
      log "the driver failed after $((SECONDS - start)) s: $(cat "$DRIVER_LOG" 2>>"$DISCARD") / $(tail -3 "$SCENARIO_DIR/wine.log")"
    fi
    grep -q '^answer ' "$DRIVER_LOG" 2>>"$DISCARD" && break
    if ! grep -qx started "$DRIVER_LOG" 2>>"$DISCARD"; then
      WINE_FAULT="the updater never started: $(sed -n 's/^error //p' "$DRIVER_LOG" 2>>"$DISCARD")"
    elif ! wine_own_fault "$SCENARIO_DIR/wine.log"; then
      break
    fi
    [ $attempt != 3 ] || break
    log "Wine's own failure, not the updater's ($WINE_FAULT): trying the run again"
    wine_stop
    wine_server
  done
  [ $ran = 0 ] || die "the driver failed"
}

# A box as the driver reports it: index, text, and kind (ok or yesno).
# BOX_CAPTION: the caption of an updater made for another game.
box() {
  local buttons=ok default=ok
  [ "$3" = yesno ] && { buttons=yes,no; default=no; }
  printf 'box %s caption=%s text=%s buttons=%s default=%s\n' "$1" "${BOX_CAPTION:-$CAPTION}" "$2" "$buttons" "$default"
}

# Compares the driver's log (all of it, or the lines matching a pattern)
# with the expected lines.
expect_log() {
  local expected=$1 actual
  actual=$(grep -v -e '^attrs ' -e '^rights ' -e '^started$' "$DRIVER_LOG" || true)
  [ "$actual" = "${expected%$'\n'}" ] || die "the run went otherwise. Seen:
$actual
Expected:
${expected%$'\n'}
Wine's processes now: $(wine_processes | tr '\n' ' ')"
}

expect_same() {
  cmp -s "$1" "$2" || die "$2 does not hold the content of $1"
}

# FILE must hold exactly the given bytes; with --list, followed by one NUL
# (an uninstall list; shell strings cannot hold the NUL themselves).
expect_text() {
  local nul= file text expected=$SCENARIO_DIR/expected.bin
  [ "$1" = --list ] && { nul='\0'; shift; }
  file=$1 text=$2
  [ -f "$file" ] || die "$file is missing"
  { printf '%s' "$text"; printf "$nul"; } >"$expected"
  cmp -s "$expected" "$file" || die "$file differs. Seen: $(od -c "$file" | head -20)
Expected: $(od -c "$expected" | head -20)"
}

expect_untouched() {
  local before=$1 dir=${2:-$INSTALL_DIR}
  [ "$(snapshot "$dir")" = "$before" ] || die "the install folder changed:
$(diff <(printf '%s\n' "$before") <(snapshot "$dir"))"
}

expect_installed() {
  local dir=${1:-$INSTALL_DIR} f
  for f in "${PAYLOAD[@]}"; do expect_same "$f" "$dir/$(basename "$f")"; done
  head -c 8 "$dir/fwn.hvl" | grep -q '^QSM_____$' || die "fwn.hvl was not installed"
}

# The names in DIR, sorted and on one line, must be the given ones.
expect_files() {
  local dir=$1 expected=$2
  [ "$(ls "$dir" | sort | tr '\n' ' ')" = "$expected " ] || die "unexpected files in $dir: $(ls "$dir")"
}

LIST_AFTER_UPDATE=$OLD_LIST$'fwn.hvl\nscript.pak\nreadme.txt\n'

# The log of a run answered Yes whose second box shows TEXT: exit STATUS.
expect_yes_log() {
  local text=$1 status=$2
  expect_log "$(box 1 "$Q1" yesno)
answer 1 yes
$(box 2 "$text" ok)
answer 2 ok
exit $status"
}

# The log of a run answered Yes that completes: Q1, then I1, exit status 0.
expect_completed_log() { expect_yes_log "$I1" 0x00000000; }

# Runs Update.exe answering Yes and OK, with the file NAME of the install
# folder made read-only before and its attributes reported after.
drive_with_read_only() {
  local file="$INSTALL_WIN\\$1"
  drive --reg-sz "$INSTALL_WIN" --readonly "$file" --attrs "$file" --answer yes --answer ok "$SCENARIO_DIR/Update.exe"
}

# Whether the file NAME of the install folder was read-only after the run.
still_read_only() {
  local attrs
  attrs=$(FILE="$INSTALL_WIN\\$1" awk '$1 == "attrs" && $2 == ENVIRON["FILE"] { print $3 }' "$DRIVER_LOG")
  [ -n "$attrs" ] || die "the driver reported no attributes for $1"
  [ $((attrs & 1)) -eq 1 ]
}

# --- scenarios -------------------------------------------------------------

scenario_happy_path() {
  make_payload
  fresh_install
  pack "$SCENARIO_DIR/Update.exe" "${PAYLOAD[@]}"
  drive --reg-sz "$INSTALL_WIN" --answer yes --answer ok "$SCENARIO_DIR/Update.exe"
  expect_completed_log
  expect_installed
  expect_text --list "$INSTALL_DIR/uninst.lst" "$LIST_AFTER_UPDATE"
}

scenario_interpreter_running() {
  make_payload
  fresh_install
  pack "$SCENARIO_DIR/Update.exe" "${PAYLOAD[@]}"
  local before
  before=$(snapshot "$INSTALL_DIR")
  drive --reg-sz "$INSTALL_WIN" --hold-mutex "Ferrowin for QUENLITH is executing." --answer ok "$SCENARIO_DIR/Update.exe"
  expect_log "$(box 1 "$W1" ok)
answer 1 ok
exit 0xFFFFFFFE"
  expect_untouched "$before"
}

# An updater made for another game (create --brand --title) reads its own
# game's key, shows its own caption and honours its own game's mutex;
# Quenlith's key, folder and mutex mean nothing to it.
scenario_another_game() {
  make_payload
  fresh_install
  local other=$WINEPREFIX/drive_c/AshenVale other_win='C:\AshenVale' key='Software\Kestrel Works\Ashen Vale'
  local quenlith before
  fresh_install "$other"
  pack "$SCENARIO_DIR/Update.exe" --brand 'Kestrel Works' --title 'Ashen Vale' "${PAYLOAD[@]}"
  quenlith=$(snapshot "$INSTALL_DIR")
  BOX_CAPTION="「Ashen Vale」 Updater ver 1.00"
  drive --reg-sz "$INSTALL_WIN" --reg-key "$key" --reg-sz "$other_win" \
    --hold-mutex "Ferrowin for QUENLITH is executing." --answer yes --answer ok "$SCENARIO_DIR/Update.exe"
  expect_completed_log
  expect_installed "$other"
  expect_text --list "$other/uninst.lst" "$LIST_AFTER_UPDATE"
  expect_untouched "$quenlith"
  # Its own game running: the warning under its caption, nothing written.
  fresh_install "$other"
  before=$(snapshot "$other")
  drive --reg-key "$key" --reg-sz "$other_win" --hold-mutex "Ferrowin for ASHEN VALE is executing." \
    --answer ok "$SCENARIO_DIR/Update.exe"
  expect_log "$(box 1 "$W1" ok)
answer 1 ok
exit 0xFFFFFFFE"
  expect_untouched "$before" "$other"
  expect_untouched "$quenlith"
}

# An updater with the publisher's icon, version information and manifest
# (create --icon, --file-version and the strings, --elevate): Windows loads
# that icon's images from the file, reads those versions and strings, and
# the updater, its resources rebuilt, still installs.
scenario_publisher_resources() {
  make_payload
  fresh_install
  local exe=$SCENARIO_DIR/Update.exe ico=$SCENARIO_DIR/ashen.ico out=$SCENARIO_DIR/check.log line
  python3 "$SOURCE_DIR/tests/helpers/make_test_icon.py" "$ico" 16x16 32x32 png256x256
  pack "$exe" --icon "$ico" --file-version 1.2.0.3 --product-name "Ashen Vale" --company "Kestrel Works" \
    --description "Ashen Vale 1.2 の更新" --copyright "(C) Kestrel Works" --elevate "${PAYLOAD[@]}"
  wine_run "stub_resources_check.exe" 120 "$out" "$RESOURCES_CHECK" "$(winpath "$exe")" ||
    die "stub_resources_check.exe failed: $(cat "$out")"
  # Its lines end in CR LF, as a Windows program writes them.
  sed -i 's/\r$//' "$out"
  # The middle pixel of each image as the icon file holds it.
  while IFS= read -r line; do
    grep -qxF "$line" "$out" || die "Windows read otherwise: no \"$line\" in: $(cat "$out")"
  done < <(PYTHONPATH=$SOURCE_DIR/tests/helpers python3 - <<'PY'
import make_test_icon
for seed, size in enumerate((16, 32, 256)):
    middle = make_test_icon.pixels(size, size, seed)[size // 2][size // 2 * 4:size // 2 * 4 + 3]
    print("icon %d: %dx%d middle %d,%d,%d" % (size, size, size, *middle))
print("loads as an image")
print("file version: 1.2.0.3")
print("product version: 1.2.0.3")
print("translation: 0411 1200")
print("ProductName: Ashen Vale")
print("CompanyName: Kestrel Works")
print("FileDescription: Ashen Vale 1.2 の更新")
print("LegalCopyright: (C) Kestrel Works")
PY
)
  grep -qE '^manifest: [1-9][0-9]* bytes$' "$out" || die "no manifest: $(cat "$out")"
  drive --reg-sz "$INSTALL_WIN" --answer yes --answer ok "$exe"
  expect_completed_log
  expect_installed
}

# Without the key, and with the right folder stored as REG_EXPAND_SZ: the
# game counts as not installed either way.
scenario_not_installed() {
  make_payload
  fresh_install
  pack "$SCENARIO_DIR/Update.exe" "${PAYLOAD[@]}"
  local before registry
  before=$(snapshot "$INSTALL_DIR")
  for registry in --reg-none --reg-expand-sz; do
    if [ $registry = --reg-none ]; then
      drive --reg-none --answer ok "$SCENARIO_DIR/Update.exe"
    else
      drive --reg-expand-sz "$INSTALL_WIN" --answer ok "$SCENARIO_DIR/Update.exe"
    fi
    expect_log "$(box 1 "$W2" ok)
answer 1 ok
exit 0xFFFFFFFF"
  done
  expect_untouched "$before"
}

# No is the default button: Enter declines like a click on No.
scenario_declined() {
  make_payload
  fresh_install
  pack "$SCENARIO_DIR/Update.exe" "${PAYLOAD[@]}"
  local before answer
  before=$(snapshot "$INSTALL_DIR")
  for answer in no enter; do
    drive --reg-sz "$INSTALL_WIN" --answer $answer "$SCENARIO_DIR/Update.exe"
    expect_log "$(box 1 "$Q1" yesno)
answer 1 $answer
exit 0xFFFFFFFD"
  done
  expect_untouched "$before"
}

scenario_second_copy() {
  make_payload
  fresh_install
  pack "$SCENARIO_DIR/Update.exe" "${PAYLOAD[@]}"
  drive --reg-sz "$INSTALL_WIN" --second-copy-at 1 --answer yes --answer ok "$SCENARIO_DIR/Update.exe"
  expect_log "$(box 1 "$Q1" yesno)
second-copy exit=0xFFFFFFFC windows=0
answer 1 yes
$(box 2 "$I1" ok)
answer 2 ok
exit 0x00000000"
  expect_installed
  expect_text --list "$INSTALL_DIR/uninst.lst" "$LIST_AFTER_UPDATE"
}

# Runs the damaged updater exe, answering Yes: W3 and the given exit status;
# fwn.hvl and data01.pak written, script.pak and readme.txt not, the list
# not touched.
expect_w3_at_script_pak() {
  local exe=$1 status=$2
  drive --reg-sz "$INSTALL_WIN" --answer yes --answer ok "$exe"
  expect_yes_log "$W3" "$status"
  expect_same "${PAYLOAD[0]}" "$INSTALL_DIR/data01.pak"
  [ -f "$INSTALL_DIR/fwn.hvl" ] || die "fwn.hvl, before script.pak, was not written"
  expect_text "$INSTALL_DIR/script.pak" $'old script\n'
  [ ! -e "$INSTALL_DIR/readme.txt" ] || die "readme.txt, after script.pak, was written"
  expect_text --list "$INSTALL_DIR/uninst.lst" "$OLD_LIST"
}

# One flipped byte in script.pak, the third entry: fwn.hvl and data01.pak
# are written, script.pak and readme.txt are not, the list is not touched.
scenario_damaged_entry() {
  make_payload
  fresh_install
  local exe=$SCENARIO_DIR/Update.exe position
  pack "$exe" "${PAYLOAD[@]}"
  position=$(entry_field "$exe" script.pak 5)
  [ -n "$position" ] || die "no script.pak in the package"
  python3 - "$exe" $((position + 100)) <<'PY'
import sys
path, at = sys.argv[1], int(sys.argv[2])
with open(path, "r+b") as f:
    f.seek(at); b = f.read(1); f.seek(at); f.write(bytes([b[0] ^ 0x01]))
PY
  expect_w3_at_script_pak "$exe" 0x80000003
}

# A download that stops in the middle of script.pak's data.
scenario_cut_download() {
  make_payload
  fresh_install
  local exe=$SCENARIO_DIR/Update.exe position size
  pack "$exe" "${PAYLOAD[@]}"
  position=$(entry_field "$exe" script.pak 5)
  size=$(entry_field "$exe" script.pak 4)
  truncate -s $((position + size / 2)) "$exe"
  expect_w3_at_script_pak "$exe" 0x80000001
}

# A read-only target, which the driver first makes sure cannot be written
# (as on Windows; not so for root under Wine): the updater resets its
# attributes and replaces it.
scenario_read_only_target() {
  make_payload
  fresh_install
  pack "$SCENARIO_DIR/Update.exe" "${PAYLOAD[@]}"
  drive_with_read_only data01.pak
  expect_completed_log
  expect_installed
  ! still_read_only data01.pak || die "data01.pak is still read-only"
}

# script.pak held open without sharing, as a running program would.
scenario_target_in_use() {
  make_payload
  fresh_install
  pack "$SCENARIO_DIR/Update.exe" "${PAYLOAD[@]}"
  drive --reg-sz "$INSTALL_WIN" --hold-file "$INSTALL_WIN\\script.pak" --answer yes --answer ok "$SCENARIO_DIR/Update.exe"
  expect_yes_log "$W4" 0x80000004
  expect_same "${PAYLOAD[0]}" "$INSTALL_DIR/data01.pak"
  expect_text "$INSTALL_DIR/script.pak" $'old script\n'
  [ ! -e "$INSTALL_DIR/readme.txt" ] || die "readme.txt, after the held file, was written"
  expect_text --list "$INSTALL_DIR/uninst.lst" "$OLD_LIST"
}

scenario_no_uninstall_list() {
  make_payload
  fresh_install
  rm "$INSTALL_DIR/uninst.lst"
  pack "$SCENARIO_DIR/Update.exe" "${PAYLOAD[@]}"
  drive --reg-sz "$INSTALL_WIN" --answer yes --answer ok "$SCENARIO_DIR/Update.exe"
  expect_yes_log "$W5" 0x80000005
  expect_installed
  [ ! -e "$INSTALL_DIR/uninst.lst" ] || die "uninst.lst was created"
}

# A temporary list left read-only by a run that crashed: it is passed over,
# not reused, and stays as it was.
scenario_read_only_leftover_list() {
  make_payload
  fresh_install
  local leftover=$INSTALL_DIR/uninst.t00
  printf 'Quenlith.exe\ndata01.pak\nfwn.h' >"$leftover"
  pack "$SCENARIO_DIR/Update.exe" "${PAYLOAD[@]}"
  drive_with_read_only uninst.t00
  expect_completed_log
  expect_installed
  expect_text --list "$INSTALL_DIR/uninst.lst" "$LIST_AFTER_UPDATE"
  expect_text "$leftover" $'Quenlith.exe\ndata01.pak\nfwn.h'
  still_read_only uninst.t00 || die "uninst.t00 is no longer read-only"
  expect_files "$INSTALL_DIR" "data01.pak fwn.hvl readme.txt script.pak uninst.lst uninst.t00"
}

# Entries named like a temporary list, the first candidate and the name
# used before: installed as any other entry, and listed.
scenario_entries_named_like_the_temporary_list() {
  make_payload
  fresh_install
  printf 'first\n' >"$SCENARIO_DIR/files/uninst.t00"
  printf 'second\n' >"$SCENARIO_DIR/files/uninst.lst.new"
  PAYLOAD+=("$SCENARIO_DIR/files/uninst.t00" "$SCENARIO_DIR/files/uninst.lst.new")
  pack "$SCENARIO_DIR/Update.exe" "${PAYLOAD[@]}"
  drive --reg-sz "$INSTALL_WIN" --answer yes --answer ok "$SCENARIO_DIR/Update.exe"
  expect_completed_log
  expect_installed
  expect_text --list "$INSTALL_DIR/uninst.lst" "$LIST_AFTER_UPDATE"$'uninst.t00\nuninst.lst.new\n'
  expect_files "$INSTALL_DIR" "data01.pak fwn.hvl readme.txt script.pak uninst.lst uninst.lst.new uninst.t00"
}

# install_into_folder_of LENGTH: a fresh install in a folder of LENGTH bytes
# in code page 932, updated: every entry installed, nothing else left.
install_into_folder_of() {
  make_payload
  local name folder_win folder
  name=$(printf "Quenlith%0$(($1 - 18))d" 0)
  folder_win="C:\\ゲーム\\$name" folder=$WINEPREFIX/drive_c/ゲーム/$name
  [ "$(printf '%s' "$folder_win" | iconv -f UTF-8 -t CP932 | wc -c)" = "$1" ] || die "the folder is not $1 bytes long"
  rm -rf "$WINEPREFIX/drive_c/ゲーム"
  fresh_install "$folder"
  pack "$SCENARIO_DIR/Update.exe" "${PAYLOAD[@]}"
  drive --reg-sz "$folder_win" --answer yes --answer ok "$SCENARIO_DIR/Update.exe"
  expect_completed_log
  expect_installed "$folder"
  expect_text --list "$folder/uninst.lst" "$LIST_AFTER_UPDATE"
  expect_files "$folder" "data01.pak fwn.hvl readme.txt script.pak uninst.lst"
}

# The longest install folder that holds an entry's new file: 242 bytes in
# code page 932, "\\update-entry.t00" (longer than any entry name) and the NUL
# making 260.
scenario_install_folder_of_242_bytes() { install_into_folder_of 242; }

# One byte more: the new file no longer fits, so every entry is written in
# place, and the list (whose new file is as long as its name) beside it as
# ever.
scenario_install_folder_of_243_bytes() { install_into_folder_of 243; }

# rights_of FILE WHEN: the DACL that the driver reported for FILE (before or after).
rights_of() {
  FILE="$1" WHEN="$2" awk '$1 == "rights" && $2 == ENVIRON["FILE"] && $3 == ENVIRON["WHEN"] { print $4 }' "$DRIVER_LOG"
}

# A target with rights of its own (an ACE that lets Everyone write it) and
# a letter case of its own. Written in place (a folder of 243 bytes), it is
# the same file: it keeps both. Replaced beside (a short folder), Windows'
# ReplaceFileA keeps both too; Wine's takes the new file as it is, under the
# entry's spelling, with the rights Wine gives a new file: there the update
# must still leave one whole file under the name and nothing else.
scenario_target_keeps_its_rights() {
  make_payload
  local name folder_win folder file before after
  name=$(printf 'Quenlith%0225d' 0)
  folder_win="C:\\ゲーム\\$name" folder=$WINEPREFIX/drive_c/ゲーム/$name
  rm -rf "$WINEPREFIX/drive_c/ゲーム"
  fresh_install "$folder"
  mv "$folder/data01.pak" "$folder/Data01.pak"
  pack "$SCENARIO_DIR/Update.exe" "${PAYLOAD[@]}"
  file="$folder_win\\Data01.pak"
  drive --reg-sz "$folder_win" --rights "$file" --answer yes --answer ok "$SCENARIO_DIR/Update.exe"
  expect_completed_log
  expect_same "${PAYLOAD[0]}" "$folder/Data01.pak"
  expect_files "$folder" "Data01.pak fwn.hvl readme.txt script.pak uninst.lst"
  before=$(rights_of "$file" before) after=$(rights_of "$file" after)
  case $before in *';WD)'*) ;; *) die "the ACE for Everyone was not set: $before" ;; esac
  [ "$after" = "$before" ] || die "Data01.pak lost its rights: $before before, $after after"

  fresh_install
  mv "$INSTALL_DIR/data01.pak" "$INSTALL_DIR/Data01.pak"
  file="$INSTALL_WIN\\Data01.pak"
  drive --reg-sz "$INSTALL_WIN" --rights "$file" --answer yes --answer ok "$SCENARIO_DIR/Update.exe"
  expect_completed_log
  log "beside: rights $(rights_of "$file" before) before, $(rights_of "$file" after) after"
  local installed
  installed=$(cd "$INSTALL_DIR" && ls | grep -ix data01.pak) || die "no data01.pak after the update"
  [ "$(printf '%s\n' "$installed" | wc -l)" = 1 ] || die "two spellings of data01.pak: $installed"
  expect_same "${PAYLOAD[0]}" "$INSTALL_DIR/$installed"
  expect_files "$INSTALL_DIR" "$installed fwn.hvl readme.txt script.pak uninst.lst"
}

# What a killed run leaves (an entry's new file and a new list, each cut
# short) is gone after the next run; a folder under such a name stays.
scenario_leftovers_of_a_killed_run() {
  make_payload
  fresh_install
  head -c 1000 "${PAYLOAD[0]}" >"$INSTALL_DIR/update-entry.t00"
  printf 'Quenlith.exe\ndata01.pak\nfwn.h' >"$INSTALL_DIR/uninst.t00"
  mkdir "$INSTALL_DIR/update-entry.t01"
  pack "$SCENARIO_DIR/Update.exe" "${PAYLOAD[@]}"
  drive --reg-sz "$INSTALL_WIN" --answer yes --answer ok "$SCENARIO_DIR/Update.exe"
  expect_completed_log
  expect_installed
  expect_text --list "$INSTALL_DIR/uninst.lst" "$LIST_AFTER_UPDATE"
  expect_files "$INSTALL_DIR" "data01.pak fwn.hvl readme.txt script.pak uninst.lst update-entry.t01"
}

# A hidden uninstall list is replaced by a list that is hidden too.
scenario_hidden_uninstall_list() {
  make_payload
  fresh_install
  pack "$SCENARIO_DIR/Update.exe" "${PAYLOAD[@]}"
  local list="$INSTALL_WIN\\uninst.lst"
  drive --reg-sz "$INSTALL_WIN" --hidden "$list" --attrs "$list" --answer yes --answer ok "$SCENARIO_DIR/Update.exe"
  expect_completed_log
  expect_installed
  expect_text --list "$INSTALL_DIR/uninst.lst" "$LIST_AFTER_UPDATE"
  local attrs
  attrs=$(FILE="$list" awk '$1 == "attrs" && $2 == ENVIRON["FILE"] { print $3 }' "$DRIVER_LOG")
  [ -n "$attrs" ] && [ $((attrs & 2)) -eq 2 ] || die "uninst.lst is no longer hidden (attributes $attrs)"
}

# The folder of full_disk: a tmpfs of 64 KiB, which the root part of
# run_scenario.sh mounts for the e2e user before the scenario and unmounts
# after it (mounting needs root).
SMALL_DISK_WIN='C:\SmallDisk'
SMALL_DISK_DIR=$WINEPREFIX/drive_c/SmallDisk
root_before_full_disk() {
  mkdir -p "$SMALL_DISK_DIR"
  mount -t tmpfs -o "size=64k,mode=0755,uid=$(id -u "$E2E_USER"),gid=$(id -g "$E2E_USER")" tmpfs "$SMALL_DISK_DIR" ||
    log "no tmpfs could be mounted: full_disk will be skipped"
}
root_after_full_disk() { umount "$SMALL_DISK_DIR" 2>>"$DISCARD" || true; }

# An install folder on a disk too small for the second entry: the first is
# installed, the second's target stays as it was, and no new file is left.
scenario_full_disk() {
  if ! mountpoint -q "$SMALL_DISK_DIR"; then
    log "skipped: $SMALL_DISK_DIR is no tmpfs (run the scenario as root to mount one)"
    return 0
  fi
  local dir=$SCENARIO_DIR/files
  mkdir -p "$dir"
  printf 'first, new\n' >"$dir/first.dat"
  head -c 200000 /dev/zero | tr '\0' s >"$dir/second.dat"
  find "$SMALL_DISK_DIR" -mindepth 1 -delete
  printf 'second, old\n' >"$SMALL_DISK_DIR/second.dat"
  write_list "$SMALL_DISK_DIR/uninst.lst" "$OLD_LIST"
  pack "$SCENARIO_DIR/Update.exe" "$dir/first.dat" "$dir/second.dat"
  drive --reg-sz "$SMALL_DISK_WIN" --answer yes --answer ok "$SCENARIO_DIR/Update.exe"
  expect_yes_log "$W4" 0x80000004
  expect_same "$dir/first.dat" "$SMALL_DISK_DIR/first.dat"
  expect_text "$SMALL_DISK_DIR/second.dat" $'second, old\n'
  expect_text --list "$SMALL_DISK_DIR/uninst.lst" "$OLD_LIST"
  expect_files "$SMALL_DISK_DIR" "first.dat fwn.hvl second.dat uninst.lst"
}

# A Japanese install folder, and an entry whose Shift_JIS name holds the
# byte 0x5C ("表" is 95 5C): it must land as one file, not as a subfolder.
scenario_japanese_names() {
  make_payload
  local folder_win='C:\ゲーム\クエンリス' folder=$WINEPREFIX/drive_c/ゲーム/クエンリス
  rm -rf "$WINEPREFIX/drive_c/ゲーム"
  fresh_install "$folder"
  printf 'table data\n' >"$SCENARIO_DIR/files/表.dat"
  PAYLOAD+=("$SCENARIO_DIR/files/表.dat")
  pack "$SCENARIO_DIR/Update.exe" "${PAYLOAD[@]}"
  drive --reg-sz "$folder_win" --answer yes --answer ok "$SCENARIO_DIR/Update.exe"
  expect_completed_log
  expect_installed "$folder"
  expect_files "$folder" "data01.pak fwn.hvl readme.txt script.pak uninst.lst 表.dat"
  # The list is Shift_JIS text: the new name goes in as 95 5C 2E 64 61 74.
  expect_text --list "$folder/uninst.lst" "$(printf '%s表.dat' "$LIST_AFTER_UPDATE" | iconv -f UTF-8 -t CP932)"$'\n'
}

# Signed with a throwaway certificate: the signature goes behind the
# package, which neither the updater nor updpack may mind.
scenario_signed_updater() {
  command -v osslsigncode >>"$DISCARD" || die "osslsigncode is missing (./dev setup installs it)"
  make_payload
  fresh_install
  local signed=$SCENARIO_DIR/SignedUpdate.exe key=$SCENARIO_DIR/key.pem cert=$SCENARIO_DIR/cert.pem
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Quenlith e2e test" \
    -keyout "$key" -out "$cert" >>"$DISCARD" 2>&1 || die "openssl could not make a certificate"
  # Signed by updpack create itself, before the file takes its name.
  pack "$signed" --sign "osslsigncode sign -certs '$cert' -key '$key' -h sha256 -n 'Quenlith update' -in {} -out {}.signed >>'$SCENARIO_DIR/sign.log' 2>&1 && mv {}.signed {}" \
    "${PAYLOAD[@]}"
  osslsigncode verify -CAfile "$cert" -in "$signed" >"$SCENARIO_DIR/osslverify.log" 2>&1 ||
    die "the signature does not verify: $(tail -5 "$SCENARIO_DIR/osslverify.log")"
  "$UPDPACK" verify "$signed" >"$SCENARIO_DIR/verify.log" 2>&1 ||
    die "updpack verify refuses the signed updater: $(cat "$SCENARIO_DIR/verify.log")"
  grep -q '^signature: [0-9]* bytes at byte [0-9]*; after the package, to the end of the file' "$SCENARIO_DIR/verify.log" ||
    die "updpack verify does not see the signature: $(cat "$SCENARIO_DIR/verify.log")"
  drive --reg-sz "$INSTALL_WIN" --answer yes --answer ok "$signed"
  expect_completed_log
  expect_installed
  expect_text --list "$INSTALL_DIR/uninst.lst" "$LIST_AFTER_UPDATE"
}

# An update from one release to the next, built by updpack create --base:
# the changed and new files in a subfolder and in a Japanese subfolder are
# written into the folders the game already has (a Shift_JIS trail byte 0x5C
# in 表 included), and uninst.lst gains their names with the backslashes.
scenario_release_update() {
  local old=$SCENARIO_DIR/1.00 new=$SCENARIO_DIR/1.01 f
  mkdir -p "$old/data" "$old/音楽"
  printf 'old data\n' >"$old/data01.pak"
  printf 'event 1.00\n' >"$old/data/event.dat"
  printf 'table 1.00\n' >"$old/音楽/表.dat"
  printf 'title theme\n' >"$old/音楽/title.ogg"
  cp -a "$old" "$new"
  printf 'event 1.01\n' >"$new/data/event.dat"
  printf 'new map\n' >"$new/data/02.map"
  printf 'table 1.01\n' >"$new/音楽/表.dat"
  "$UPDPACK" create -q -o "$SCENARIO_DIR/Update.exe" --stub "$UPDATER_STUB" --base "$old" "$new" ||
    die "updpack create --base failed"
  rm -rf "$INSTALL_DIR"
  cp -a "$old" "$INSTALL_DIR"
  write_list "$INSTALL_DIR/uninst.lst" "$OLD_LIST"
  drive --reg-sz "$INSTALL_WIN" --answer yes --answer ok "$SCENARIO_DIR/Update.exe"
  expect_completed_log
  for f in data01.pak data/event.dat data/02.map 音楽/表.dat 音楽/title.ogg; do expect_same "$new/$f" "$INSTALL_DIR/$f"; done
  [ "$(ls "$INSTALL_DIR" | sort | tr '\n' ' ')" = "data data01.pak fwn.hvl uninst.lst 音楽 " ] ||
    die "unexpected files: $(ls -R "$INSTALL_DIR")"
  expect_text --list "$INSTALL_DIR/uninst.lst" \
    "$(printf '%sfwn.hvl\ndata\\02.map\ndata\\event.dat\n音楽\\表.dat' "$OLD_LIST" | iconv -f UTF-8 -t CP932)"$'\n'
}

# One updater file for players on 1.00 and on 1.01, built by updpack create
# with both as bases, installed by the real updater into a copy of each: each
# copy then holds 1.02 (the file 1.02 dropped stays, as on a player's
# machine), and its uninst.lst gains exactly the names it lacked.
scenario_cumulative_update() {
  local d=$SCENARIO_DIR base f gained
  mkdir -p "$d/1.00/data" "$d/1.00/音楽"
  printf 'game 1.00\n' >"$d/1.00/game.ini"
  printf 'event 1.00\n' >"$d/1.00/data/event.dat"
  printf 'gone in 1.01\n' >"$d/1.00/data/old.dat"
  printf 'title theme\n' >"$d/1.00/音楽/title.ogg"
  write_list "$d/1.00/uninst.lst" $'game.exe\ngame.ini\n'
  cp -a "$d/1.00" "$d/1.01"
  rm "$d/1.01/data/old.dat"
  printf 'event 1.01\n' >"$d/1.01/data/event.dat"
  printf 'extra 1.01\n' >"$d/1.01/data/extra.dat"
  write_list "$d/1.01/uninst.lst" $'game.exe\ngame.ini\ndata\\event.dat\ndata\\extra.dat\n'
  cp -a "$d/1.01" "$d/1.02"
  printf 'game 1.02\n' >"$d/1.02/game.ini"
  printf 'table 1.02\n' >"$d/1.02/音楽/表.dat"
  # As in 1.00, changed from 1.01: a player on 1.01 needs it.
  cp "$d/1.00/data/event.dat" "$d/1.02/data/event.dat"
  "$UPDPACK" create -q -o "$d/Update.exe" --stub "$UPDATER_STUB" --base "$d/1.00" --base "$d/1.01" "$d/1.02" \
    2>>"$d/updpack.err" || die "updpack create with two bases failed: $(cat "$d/updpack.err")"
  for base in 1.00 1.01; do
    log "a player on $base"
    rm -rf "$INSTALL_DIR"
    cp -a "$d/$base" "$INSTALL_DIR"
    drive --reg-sz "$INSTALL_WIN" --answer yes --answer ok "$d/Update.exe"
    expect_completed_log
    for f in game.ini data/event.dat data/extra.dat 音楽/title.ogg 音楽/表.dat; do
      expect_same "$d/1.02/$f" "$INSTALL_DIR/$f"
    done
    [ "$base" = 1.01 ] || expect_same "$d/1.00/data/old.dat" "$INSTALL_DIR/data/old.dat"
    expect_files "$INSTALL_DIR" "data fwn.hvl game.ini uninst.lst 音楽"
    case $base in
      1.00) gained=$'fwn.hvl\ndata\\event.dat\ndata\\extra.dat\n音楽\\表.dat\n' ;;
      1.01) gained=$'fwn.hvl\n音楽\\表.dat\n' ;;
    esac
    expect_text --list "$INSTALL_DIR/uninst.lst" \
      "$({ tr -d '\0' <"$d/$base/uninst.lst"; printf '%s' "$gained"; } | iconv -f UTF-8 -t CP932)"$'\n'
  done
}

# An updater built on Windows: updpack.exe, under Wine, packs a folder whose
# path the ANSI code page (932) cannot hold, with a Japanese file name in it,
# with its default stub; the real updater.exe installs the result.
scenario_packed_by_updpack_exe() {
  make_payload
  fresh_install
  local folder="$SCENARIO_DIR/폴더 release" out=$SCENARIO_DIR/updpack_exe.log
  mkdir "$folder"
  cp "${PAYLOAD[@]}" "$folder/"
  printf 'table data\n' >"$folder/表.dat"
  wine_run "updpack.exe create" 120 "$out" "$UPDPACK_EXE" create -o "$(winpath "$SCENARIO_DIR/Update.exe")" "$(winpath "$folder")" ||
    die "updpack.exe create failed: $(tail -5 "$out")"
  # The prefix's user locale is Japanese, and so is what updpack.exe says.
  grep -q 'Update.exe を作りました（収録ファイル 5 個、検証リストを含む。' "$out" || die "updpack.exe said: $(cat "$out")"
  drive --reg-sz "$INSTALL_WIN" --answer yes --answer ok "$SCENARIO_DIR/Update.exe"
  expect_completed_log
  expect_installed
  expect_same "$folder/表.dat" "$INSTALL_DIR/表.dat"
  # A folder is packed in bytewise order of the Shift_JIS names.
  expect_text --list "$INSTALL_DIR/uninst.lst" \
    "$(printf '%sfwn.hvl\nreadme.txt\nscript.pak\n表.dat' "$OLD_LIST" | iconv -f UTF-8 -t CP932)"$'\n'
}

# An updater file of 4 GiB and more (sparse): GetFileSize gives the high part
# too, so the verification list that lies past the low 32 bits of the size is
# read, and the first entry, which differs from its record, stops the run
# before anything is written.
scenario_updater_of_4_gib() {
  fresh_install
  local exe=$SCENARIO_DIR/Update.exe before
  PYTHONPATH=$SOURCE_DIR/tests/helpers python3 - "$exe" "$UPDATER_STUB" <<'PY' || die "cannot write $exe"
import sys
import updater_package
exe, stub = sys.argv[1:]
updater_package.write_list_past_low_size(exe)
with open(exe, "r+b") as f, open(stub, "rb") as image:
    f.write(image.read())
PY
  before=$(snapshot "$INSTALL_DIR")
  drive --reg-sz "$INSTALL_WIN" --answer yes --answer ok "$exe"
  expect_yes_log "$W3" 0x80000003
  expect_untouched "$before"
}
