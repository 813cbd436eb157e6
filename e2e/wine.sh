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

# How long making a prefix takes here, for the line that says it is made.
wine_speed() {
  if bash "$WINE_TOOLS/wine32.sh" --qemu; then echo "two minutes or more under qemu-i386, many more on a busy machine"
  else echo "about half a minute"; fi
}

# Z:\... for a Linux path (Wine maps Z: to /).
winpath() { local p=$1; printf 'Z:%s' "${p//\//\\}"; }

# wine_step STEP SECONDS OUT COMMAND...: runs COMMAND with a time limit,
# its input from /dev/null and its output appended to the file OUT ("-":
# where the caller sends it), and watches it every two seconds:
# - When the prefix's wineserver dies (it is gone, or the step printed
#   "wineserver crashed"), every Wine process of the prefix would wait for it
#   for ever (seen under qemu-i386): the step's processes are ended at once,
#   one line names the cause (on standard error, and in OUT), WINE_FAULT holds
#   it for wine_own_fault, and the status is 125.
# - Each minute it runs, it says what it waits for: the prefix's processes
#   and the CPU time each has used, so a slow step shows it moves.
# - When the limit ends it, it says which step it was on and what each
#   process of the prefix was doing just before; status 124 then.
# Wine may leave processes behind that keep what they were given open, so
# OUT is best a file.
wine_step() {
  local step=$1 limit=$2 out=$3 status=0 run tick ended start elapsed server= cause= from=0 next_note=60
  WINE_AT_LIMIT= WINE_STEP_FAULT=
  shift 3
  # In a subshell of its own, so that ending the step is no job killed by a
  # signal, which the shell would report in a line of its own.
  if [ "$out" = - ]; then
    (timeout -k 10 "$limit" "$@" </dev/null; exit $?) &
  else
    from=$(stat -c %s "$out" 2>/dev/null || echo 0)
    (timeout -k 10 "$limit" "$@" </dev/null >>"$out" 2>&1; exit $?) &
  fi
  run=$!
  start=$SECONDS
  while :; do
    sleep 2 &
    tick=$!
    status=0
    wait -n -p ended "$run" "$tick" || status=$?
    if [ "$ended" = "$run" ]; then
      kill "$tick" 2>/dev/null || true
      wait "$tick" 2>/dev/null || true
      break
    fi
    elapsed=$((SECONDS - start))
    # The server of the prefix: found once it runs, then watched.
    if [ -z "$server" ]; then
      server=$(wine_processes | awk '$2 ~ /^wineserver/ { print $1; exit }') || true
    elif ! wine_alive "$server"; then
      cause="Wine's server (process $server) died"
    fi
    if [ -z "$cause" ] && [ "$out" != - ] &&
      tail -c +$((from + 1)) "$out" 2>/dev/null | tr -d '\0' | grep -aq 'wineserver crashed'; then
      cause="Wine's server crashed (\"wineserver crashed\" in what the step printed)"
    fi
    if [ -n "$cause" ]; then
      # Without its server no process of the prefix can go on. timeout
      # leads a process group of its own: the step's processes.
      pgrep -P "$run" -x timeout | while read -r pid; do kill -KILL -- "-$pid" 2>/dev/null || true; done
      wine_processes | while read -r pid _; do kill -9 "$pid" 2>/dev/null || true; done
      wait "$run" 2>/dev/null || true
      WINE_STEP_FAULT="$cause"
      wine_note "$step: ended after $elapsed s: $cause"
      [ "$out" = - ] || printf '[wine] %s: ended after %s s: %s\n' "$step" "$elapsed" "$cause" >>"$out"
      return 125
    fi
    if [ "$elapsed" -ge "$next_note" ] && [ "$elapsed" -lt $((limit - 3)) ]; then
      wine_note "$step: running for $elapsed s (limit $limit s), waiting for: $(wine_summary)"
      next_note=$((next_note + 60))
    fi
    # A look at the processes a moment before the limit, while they still run.
    if [ -z "$WINE_AT_LIMIT" ] && [ "$elapsed" -ge $((limit > 10 ? limit - 3 : limit)) ]; then
      WINE_AT_LIMIT=$(wine_states)
      WINE_AT_LIMIT=${WINE_AT_LIMIT:-(no process of the prefix)}
    fi
  done
  if [ -n "$WINE_AT_LIMIT" ] && { [ "$status" = 124 ] || [ "$status" = 137 ]; }; then
    wine_note "$step: stopped at its time limit of $limit s; the processes of the prefix before that:"
    printf '%s\n' "$WINE_AT_LIMIT" | sed 's/^/[wine]   /' >&2
    status=124
  fi
  return "$status"
}

# Whether process PID still runs (a process that has ended but is not yet
# reaped is a zombie, and counts as gone).
wine_alive() {
  local stat
  stat=$(wine_stat "$1") || return 1
  case ${stat%% *} in Z|X) return 1 ;; esac
}

# "NAME CPUs" for each process of the prefix, on one line: what a step waits for.
wine_summary() {
  local pid name stat line=
  while read -r pid name; do
    stat=$(wine_stat "$pid") || continue
    set -- $stat
    line+="${line:+, }$name ${2}s CPU"
  done < <(wine_processes)
  printf '%s\n' "${line:-no process of the prefix}"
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
    stat=$(wine_stat "$pid") || continue
    set -- $stat
    printf '%s %s %s cpu=%ss wchan=%s threads=%s: %s\n' "$pid" "$name" "$1" "$2" \
      "$(cat "/proc/$pid/wchan" 2>/dev/null)" "$3" "$(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | cut -c1-200)"
  done
}

# "STATE CPU-SECONDS THREADS" of process PID; fails when it is gone.
wine_stat() {
  local stat
  stat=$(sed 's/^.*) //' "/proc/$1/stat" 2>/dev/null) && [ -n "$stat" ] || return 1
  set -- $stat
  printf '%s %s %s\n' "$1" "$(( (${12} + ${13}) / $(getconf CLK_TCK) ))" "${18}"
}

# Wine's own processes: the server, the services and the desktop. Any other
# process is a program.
WINE_SYSTEM='^(wineserver[0-9]*|services\.exe|winedevice\.exe|plugplay\.exe|explorer\.exe|rpcss\.exe|svchost\.exe|conhost\.exe)$'

# Ends the wineserver of the prefix and every process of it. Under qemu a
# Wine process can miss its server going away and hang on, and every later
# call in the prefix would hang with it, so stragglers are killed.
wine_stop() {
  timeout -k 5 30 "${WINESERVER:-wineserver}" -k >>"$WINE_LOG" 2>&1 || true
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
# run instead of once per call. Debian's wineserver takes the native 64-bit
# server where wine64 is installed (./dev setup leaves it out: under qemu-i386
# it was no faster). WINESERVER names another one (Wine's own setting, which
# its programs follow too), to compare.
wine_server() { "${WINESERVER:-wineserver}" -p </dev/null >>"$WINE_LOG" 2>&1 || true; }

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
  wine_note "making the prefix $WINEPREFIX ($(wine_speed))"
  for attempt in 1 2 3; do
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
  WINE_STEP_FAULT=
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
  WINE_FAULT=${WINE_STEP_FAULT:-}
  [ -z "$WINE_FAULT" ] || return 0
  while read -r pid name; do
    [ -z "$pid" ] || kill -0 "$pid" 2>/dev/null || { WINE_FAULT="Wine's $name (process $pid) died"; return 0; }
  done <<<"${WINE_WATCHED:-}"
  line=$(cat "$@" 2>/dev/null | tr -d '\0' |
    grep -a -m1 -E "^qemu: uncaught target signal|^wine client error|^wine: (could not load|failed to|cannot)|^\\[wine\\] .*: ended after [0-9]+ s: Wine's server") || true
  [ -n "$line" ] || return 1
  WINE_FAULT=$line
}

# wine_tried STEP SILENT LOG COMMAND...: runs COMMAND, which starts Wine and
# leaves what Wine said in the file LOG (emptied before each try). When the
# function SILENT finds that the program said nothing, and wine_own_fault
# shows that Wine itself failed, runs it again, at most twice, and says so.
# Any other outcome is the result.
wine_tried() {
  local step=$1 silent=$2 log=$3 attempt status
  shift 3
  for attempt in 1 2 3; do
    : >"$log"
    wine_watch
    status=0
    "$@" || status=$?
    $silent && wine_own_fault "$log" || return $status
    [ $attempt != 3 ] || return $status
    wine_note "$step: Wine's own failure, not the program's ($WINE_FAULT): trying again"
    wine_stop
    wine_server
  done
}
