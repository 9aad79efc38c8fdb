# Sourced by the tests that run Windows programs on a screen: the Wine prefix of the build folder
# whose graphics driver is x11 (wineprefix-display) and a private virtual display (Xvfb).
# Expects $dir (the build folder, absolute) and $here (the source tree).
#   display_tool COMMAND PACKAGE...  installs the packages with apt-get when COMMAND is missing,
#                                    failing loudly when that does not work
#   display_header HEADER PACKAGE... the same for a C header the test builds a tool with
#   display_start NUMBER             makes the prefix, starts Xvfb on :NUMBER, exports DISPLAY
#   display_stop                     stops the prefix's wineserver and the Xvfb
export TRELVOX_WINE_PREFIX=wineprefix-display TRELVOX_WINE_GRAPHICS=x11
source "$here/scripts/wine-env"

display_install() {  # WHAT PACKAGE...: apt-get installs the packages; fails loudly when it cannot
  local what="$1"
  shift
  echo "display: $what is missing; installing it (apt-get install $*)" >&2
  local sudo=""
  [[ $(id -u) -ne 0 ]] && sudo="sudo"
  local apt=($sudo env DEBIAN_FRONTEND=noninteractive apt-get -o "DPkg::Lock::Timeout=${TRELVOX_APT_LOCK_TIMEOUT:-600}")
  "${apt[@]}" install -y --no-install-recommends "$@" >/dev/null ||
    { "${apt[@]}" update -qq >/dev/null && "${apt[@]}" install -y --no-install-recommends "$@" >/dev/null; }
}
display_missing() {  # WHAT PACKAGE...
  local what="$1"
  shift
  echo "FAIL: $what is not installed and apt-get could not install it ($*): the test cannot run" >&2
  echo "FAIL: install it (apt-get install $*, or scripts/setup --windows) and run again" >&2
  return 1
}

display_tool() {
  local command="$1"
  shift
  command -v "$command" >/dev/null && return 0
  display_install "$command" "$@"
  command -v "$command" >/dev/null && return 0
  display_missing "$command" "$@"
}

display_header() {
  local header="$1"
  shift
  display_has_header() { printf '#include <%s>\n' "$header" | cc -E -x c - >/dev/null 2>&1; }
  display_has_header && return 0
  display_install "<$header>" "$@"
  display_has_header && return 0
  display_missing "<$header>" "$@"
}

display_xvfb=""
display_start() {
  local number="$1"
  "$here/scripts/wine-prefix" "$dir" >/dev/null || { echo "FAIL: cannot make $WINEPREFIX" >&2; return 1; }
  display_tool Xvfb xvfb xauth || return 1
  # (A lock left by a server that is gone is stale: Xvfb takes the display over.)
  local lock="/tmp/.X${number}-lock"
  if [[ -e "$lock" ]] && kill -0 "$(tr -dc 0-9 2>/dev/null <"$lock" || echo 0)" 2>/dev/null; then
    echo "FAIL: display :$number is taken ($lock); set another display number" >&2
    return 1
  fi
  Xvfb ":$number" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  display_xvfb=$!
  # Ready once the display's lock names this server and its socket is there.
  local ready=0
  for _ in $(seq 150); do
    kill -0 "$display_xvfb" 2>/dev/null || { echo "FAIL: Xvfb could not start on :$number" >&2; return 1; }
    if [[ "$(tr -dc 0-9 2>/dev/null <"$lock")" == "$display_xvfb" && -S "/tmp/.X11-unix/X$number" ]]; then
      ready=1
      break
    fi
    sleep 0.1
  done
  [[ $ready -eq 1 ]] || { echo "FAIL: Xvfb did not get ready on :$number within 15 s" >&2; return 1; }
  export DISPLAY=":$number"
  # Windows that Wine frames itself (no window manager runs on the display).
  timeout -k 5 60 "$wine_system" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
  return 0
}

display_stop() {
  timeout 30 wineserver -k 2>/dev/null
  if [[ -n "$display_xvfb" ]]; then
    kill "$display_xvfb" 2>/dev/null
    wait "$display_xvfb" 2>/dev/null
  fi
  display_xvfb=""
}
