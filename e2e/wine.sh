# Wine as every script of the project uses it: the settings of each call, a
# warm prefix made once and kept, one persistent wineserver per run, calls
# bounded in time that name their step, and a way to tell Wine's own failures
# (under qemu-i386 its processes die now and then) from the program's.
# Sourced, never run; set WINEPREFIX first.
#
# Under qemu a Wine start costs seconds and a prefix minutes, so a prefix is
# made once per user and purpose, kept between runs, and made again only
# when Wine or the recipe below changes.

: "${WINEPREFIX:?set WINEPREFIX before sourcing wine.sh}"
WINE_TOOLS=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
export WINEPREFIX WINEARCH=win32 WINEDEBUG=-all
# No Mono or Gecko install prompts, no menu entries, no debugger.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d;winedbg.exe=d"
# Wine takes its ANSI code page from the locale: ja_JP gives code page 932,
# as on a Japanese Windows.
export LANG=ja_JP.UTF-8
unset LC_ALL LC_CTYPE LC_MESSAGES
# Where the kernel runs no 32-bit code, the 32-bit Wine runs under
# qemu-i386. Wine reserves the whole address space above 2 GiB page by page
# there, which costs a minute per process; a guest space that ends just
# above 2 GiB leaves it almost nothing to reserve. Natively this is unused.
export QEMU_RESERVED_VA=0x81000000
# What the wineserver and Wine's own processes (services, the desktop) say.
WINE_LOG=${WINE_LOG:-$WINEPREFIX.log}
wine_note() { printf '[wine] %s\n' "$*" >&2; }

# Z:\... for a Linux path (Wine maps Z: to /).
winpath() { local p=$1; printf 'Z:%s' "${p//\//\\}"; }

# wine_step STEP SECONDS OUT COMMAND...: runs COMMAND with a time limit,
# its input from /dev/null and its output appended to the file OUT ("-":
# where the caller sends it). When the limit ends it, says which step it was
# on and what each process of the prefix was doing just before, on standard
# error; status 124 then. Wine may leave processes behind that keep what
# they were given open, so OUT is best a file.
wine_step() {
  local step=$1 limit=$2 out=$3 status=0 run timer ended
  WINE_AT_LIMIT=
  shift 3
  if [ "$out" = - ]; then
    timeout -k 10 "$limit" "$@" </dev/null &
  else
    timeout -k 10 "$limit" "$@" </dev/null >>"$out" 2>&1 &
  fi
  run=$!
  # A look at the processes a moment before the limit, while they still run.
  sleep $((limit > 10 ? limit - 3 : limit)) &
  timer=$!
  wait -n -p ended "$run" "$timer" || status=$?
  if [ "$ended" = "$timer" ]; then
    WINE_AT_LIMIT=$(wine_states)
    WINE_AT_LIMIT=${WINE_AT_LIMIT:-(no process of the prefix)}
    status=0
    wait "$run" || status=$?
  else
    kill "$timer" 2>/dev/null || true
    wait "$timer" 2>/dev/null || true
  fi
  if [ -n "$WINE_AT_LIMIT" ] && { [ "$status" = 124 ] || [ "$status" = 137 ]; }; then
    wine_note "$step: stopped at its time limit of $limit s; the processes of the prefix before that:"
    printf '%s\n' "$WINE_AT_LIMIT" | sed 's/^/[wine]   /' >&2
    status=124
  fi
  return "$status"
}

# "PID NAME" for each process of this prefix: the wineserver and every Wine
# process, natively or under qemu.
wine_processes() {
  local environ pid exe name
  for environ in /proc/[0-9]*/environ; do
    pid=${environ#/proc/}
    pid=${pid%/environ}
    exe=$(readlink "/proc/$pid/exe" 2>/dev/null) || continue
    case $exe in */wine*|*/qemu-i386*) ;; *) continue ;; esac
    grep -qzx "WINEPREFIX=$WINEPREFIX" "$environ" 2>/dev/null || continue
    name=$(tr '\0' '\n' <"/proc/$pid/cmdline" 2>/dev/null | grep -aioE '[^\\/]+\.exe$|wineserver[0-9]*$' | tail -1)
    printf '%s %s\n' "$pid" "${name:-?}"
  done
}

# For each process of the prefix: its PID, state, CPU seconds, what it waits
# in, and its command line.
wine_states() {
  local pid name stat
  wine_processes | while read -r pid name; do
    stat=$(sed 's/^.*) //' "/proc/$pid/stat" 2>/dev/null) || continue
    set -- $stat
    printf '%s %s %s cpu=%ss wchan=%s threads=%s: %s\n' "$pid" "$name" "$1" \
      "$(( (${12} + ${13}) / $(getconf CLK_TCK) ))" "$(cat "/proc/$pid/wchan" 2>/dev/null)" "${18}" \
      "$(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | cut -c1-200)"
  done
}

# Wine's own processes: the server, the services and the desktop. Any other
# process is a program.
WINE_SYSTEM='^(wineserver[0-9]*|services\.exe|winedevice\.exe|plugplay\.exe|explorer\.exe|rpcss\.exe|svchost\.exe|conhost\.exe)$'

# Ends the wineserver of the prefix and every process of it. Under qemu a
# Wine process can miss its server going away and hang on, and every later
# call in the prefix would hang with it, so stragglers are killed.
wine_stop() {
  timeout -k 5 30 wineserver -k >>"$WINE_LOG" 2>&1 || true
  sleep 1
  wine_processes | while read -r pid _; do kill -9 "$pid" 2>/dev/null || true; done
}

# Ends the programs left in the prefix (an updater whose box nobody
# answered would hold its mutex against the next run); Wine's own stay.
wine_end_programs() {
  wine_processes | awk -v re="$WINE_SYSTEM" 'tolower($2) !~ re { print $1 }' |
    while read -r pid; do kill -9 "$pid" 2>/dev/null || true; done
}

# A persistent wineserver: Wine's services and desktop then start once per
# run instead of once per call.
wine_server() { wineserver -p </dev/null >>"$WINE_LOG" 2>&1 || true; }

# wine_prefix [REGFILE...]: makes the prefix, with the debugger off and the
# given registry files imported, unless a complete one of the same recipe is
# there; ends whatever an earlier run left in it; starts its wineserver for
# this run.
wine_prefix() {
  local marker=$WINEPREFIX/.recipe recipe attempt start reg ok
  local regs=("$WINE_TOOLS/no_debugger.reg" "$@")
  recipe=$(wine --version; cat "${regs[@]}")
  mkdir -p "$(dirname "$WINEPREFIX")"
  [ -d "$WINEPREFIX" ] && wine_stop
  if [ -f "$marker" ] && [ "$(cat "$marker")" = "$recipe" ]; then
    wine_server
    return 0
  fi
  for attempt in 1 2; do
    start=$SECONDS
    rm -rf "$WINEPREFIX"
    mkdir -p "$WINEPREFIX"
    wine_server
    ok=0
    wine_step "making the prefix $WINEPREFIX" 900 "$WINE_LOG" wine wineboot -i &&
      [ -f "$WINEPREFIX/drive_c/windows/system32/kernel32.dll" ] && ok=1
    for reg in "${regs[@]}"; do
      [ $ok = 1 ] || break
      wine_step "importing $(basename "$reg")" 300 "$WINE_LOG" wine regedit /S "$(winpath "$reg")" || ok=0
    done
    if [ $ok = 1 ]; then
      printf '%s\n' "$recipe" >"$marker"
      wine_note "prefix made in $((SECONDS - start)) s: $WINEPREFIX"
      return 0
    fi
    wine_note "making the prefix failed (try $attempt): $(tail -3 "$WINE_LOG")"
    wine_stop
  done
  return 1
}

# Before a step: the wineserver of the prefix and its desktop, which live as
# long as the run.
wine_watch() {
  WINE_WATCHED=$(wine_processes | awk 'tolower($2) ~ /^(wineserver[0-9]*|explorer\.exe)$/')
}

# After a step whose program failed or said nothing (FILES: what the step's
# Wine processes printed): succeeds, with the cause in WINE_FAULT, when Wine
# itself failed in the step: its wineserver or its desktop is gone, a Wine process was
# killed by a signal under qemu (a Windows program's own faults are Windows
# exceptions, never that), or Wine could not start a program. Wine's
# services and desktop, started by a step, write to that step's output.
wine_own_fault() {
  local line pid name
  WINE_FAULT=
  while read -r pid name; do
    [ -z "$pid" ] || kill -0 "$pid" 2>/dev/null || { WINE_FAULT="Wine's $name (process $pid) died"; return 0; }
  done <<<"${WINE_WATCHED:-}"
  line=$(cat "$@" 2>/dev/null | tr -d '\0' |
    grep -a -m1 -E '^qemu: uncaught target signal|^wine client error|^wine: (could not load|failed to|cannot)') || true
  [ -n "$line" ] || return 1
  WINE_FAULT=$line
}
