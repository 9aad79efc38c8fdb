#!/usr/bin/env bash
# Trelvox Player under Wine as a user runs it: TRELVOX.OCX registered in the display prefix
# (wineprefix-display, x11 driver, a private Xvfb: tests/container/display.sh), the player
# started on a generated file, the real pointer dragged and keys typed by xdotool, the X
# server's own screenshots (xwd) read by the probe, the status bar's text (as the player's trace
# reads it back from the status bar) checked against what GetCurSelectionRange answered, and
# Space playing into a private PulseAudio server's null sink through Wine's PulseAudio driver,
# the marker moving right at the device's pace and gone at the end. Also: a damaged file opened
# through the file dialog (its message, and the picture kept), files converted for the control
# (wave files of other formats, MP3 encoded by lame),
# no audio device, the window's place and the recent files kept in the registry. Writes the
# screenshot of the player to BUILD_DIR/player.png (docs/player.png is it, recompressed).
# Usage: player.sh BUILD_DIR OCX PLAYER PROBE
# TRELVOX_PLAYER_DISPLAY: the display number (default 73).
set -uo pipefail
dir="$(cd "$1" && pwd)"
ocx="$2"
player="$3"
probe="$4"
here="$(cd "$(dirname "$0")/../.." && pwd)"
source "$here/tests/container/display.sh"
winpath() { local p="Z:$1"; printf '%s' "${p//\//\\}"; }
work="$(mktemp -d)"  # (owner-only)
fail=0
no() { echo "FAIL: $*" >&2; fail=1; }
pid=""
pulse_pid=""
cleanup() {
  [[ -n "$pid" ]] && kill "$pid" 2>/dev/null
  timeout -k 5 60 "$wine_system" regsvr32 /s /u "$(winpath "$ocx")" >/dev/null 2>&1
  display_stop
  [[ -n "$pulse_pid" ]] && kill "$pulse_pid" 2>/dev/null
  # What a failed run saw stays for a look: BUILD_DIR/player-failed/ (the trace, the screenshots).
  rm -rf "$dir/player-failed"
  [[ $fail -ne 0 || -n "${TRELVOX_PLAYER_KEEP:-}" ]] && mkdir -p "$dir/player-failed" && cp "$work"/*.txt "$work"/*.xwd "$dir/player-failed/" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

display_tool xdotool xdotool || exit 1
display_tool xwd x11-apps || exit 1
display_tool pulseaudio pulseaudio || exit 1
display_tool lame lame || exit 1
# The file manager's side of a drop, built for this machine (tests/player/xdnd_drop.c).
display_tool cc gcc || exit 1
display_header X11/Xlib.h libx11-dev || exit 1
cc -O1 -o "$work/xdnd_drop" "$here/tests/player/xdnd_drop.c" -lX11 ||
  { echo "FAIL: the drop tool (tests/player/xdnd_drop.c) does not build" >&2; exit 1; }

# A PulseAudio server of this test's own: a null sink, which consumes sound at the pace of a
# sound card, and a socket that Wine's PulseAudio driver is pointed at. (As root it needs a
# HOME and XDG_RUNTIME_DIR of its own, mode 700.)
mkdir -m 700 "$work/home" "$work/run"
HOME="$work/home" XDG_RUNTIME_DIR="$work/run" timeout 30 pulseaudio --daemonize=yes --exit-idle-time=-1 -n \
  --load="module-null-sink sink_name=null" \
  --load="module-native-protocol-unix auth-anonymous=1 socket=$work/run/pulse.sock" >/dev/null 2>&1 ||
  { echo "FAIL: the private PulseAudio server did not start" >&2; exit 1; }
for _ in $(seq 50); do [[ -S "$work/run/pulse.sock" ]] && break; sleep 0.1; done
pulse_pid="$(cat "$work/run/pulse/pid" 2>/dev/null)"
export PULSE_SERVER="unix:$work/run/pulse.sock"

display_start "${TRELVOX_PLAYER_DISPLAY:-73}" || exit 1
timeout -k 5 60 "$wine_system" regsvr32 /s "$(winpath "$ocx")" || { echo "FAIL: regsvr32 /s exited with $?" >&2; exit 1; }
# A user who has not run the player yet.
timeout -k 5 60 "$wine_system" reg delete 'HKCU\Software\Trelvox\Player' /f >/dev/null 2>&1

p() {
  timeout -k 5 60 wine "$probe" "$@" | tr -d '\r'
  return "${PIPESTATUS[0]}"
}
p gen "$(winpath "$work/demo.wav")" 4 || { echo "FAIL: the probe could not write the demonstration file" >&2; exit 1; }
p damaged "$(winpath "$work/damaged.wav")" || exit 1
p gen "$(winpath "$work/second.wav")" 2 || exit 1
trace="$work/trace.txt"

# start ARGS... FILE: the player, traced into $trace (a new one), until it has shown the file or
# said why not.
started=0
start() {
  [[ -f "$trace" ]] && mv "$trace" "$work/trace-$((++started)).txt"  # (kept for a failed run's look)
  timeout -k 5 200 wine "$player" --trace "$(winpath "$trace")" "$@" >/dev/null 2>&1 &
  pid=$!
  for _ in $(seq 300); do
    grep -q '^status No selection' "$trace" 2>/dev/null && return 0
    grep -q '^error ' "$trace" 2>/dev/null && return 0
    sleep 0.1
  done
  no "the player did not show its window within 30 s: $(tail -3 "$trace" 2>/dev/null)"
  return 1
}
# wait_for PATTERN [SECONDS]: until a line of the trace matches.
wait_for() {
  for _ in $(seq $((${2:-10} * 10))); do
    grep -q -- "$1" "$trace" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}
# mark, then wait_new PATTERN [SECONDS]: until a line written since the mark matches.
marked=0
mark() { marked="$(wc -l <"$trace")"; }
wait_new() {
  for _ in $(seq $((${2:-10} * 10))); do
    tail -n +$((marked + 1)) "$trace" 2>/dev/null | grep -q -- "$1" && return 0
    sleep 0.1
  done
  return 1
}
stop() {  # closes the player as a user does (Alt+F4) and waits for it
  xdotool key --clearmodifiers alt+F4
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && { no "the player did not close on Alt+F4"; kill "$pid"; }
  wait "$pid" 2>/dev/null
  local status=$?
  pid=""
  [[ $status -eq 0 ]] || no "the player exited with $status: $(grep -E '^(crash|error)' "$trace" | tail -2)"
}
shot() { xwd -root -silent >"$work/$1.xwd"; }
# The status text a selection of GetCurSelectionRange's LOW HIGH (sample values, two a frame)
# must give: h:mm:ss.mmm of the frames at 44,100 a second.
hms() { local ms=$(($1 * 1000 / 44100)); printf '%d:%02d:%02d.%03d' $((ms / 3600000)) $((ms / 60000 % 60)) $((ms / 1000 % 60)) $((ms % 1000)); }
expected_status() { echo "status Start $(hms $(($1 / 2)))|End $(hms $(($2 / 2)))|Length $(hms $((($2 - $1) / 2)))"; }
# The status line that followed the last GetCurSelectionRange: does it say what the range does?
check_status() {  # LABEL
  local range line
  range="$(grep '^GetCurSelectionRange ' "$trace" | tail -1)"
  line="$(grep '^status ' "$trace" | tail -1)"
  read -r _ low high <<<"$range"
  [[ "$line" == "$(expected_status "$low" "$high")" ]] ||
    no "$1: the status bar shows '$line' for GetCurSelectionRange $low $high"
}

# ---- the demonstration file, a drag, zoom keys ----
start "$(winpath "$work/demo.wav")" || exit 1
read -r _ cx cy cw ch <<<"$(grep '^control ' "$trace" | tail -1)"
zoom="$(sed -nE 's/^LoadWaveFile .* zoom ([0-9]+)$/\1/p' "$trace" | tail -1)"
[[ -n "$cx" && -n "$zoom" ]] || { no "the trace names no control rectangle or zoom: $(head -20 "$trace")"; exit 1; }
grep -q '^status No selection||$' "$trace" || no "a file just opened does not show 'No selection'"
xdotool search --name '^demo.wav - Trelvox Player$' >/dev/null || no "no window titled 'demo.wav - Trelvox Player'"
sleep 0.5
shot loaded
# The envelope (the Waveform colour, red) and the time scale (ScaleBackround, 0x646464) show.
red="$(p count "$(winpath "$work/loaded.xwd")" "$cx" "$cy" "$cw" "$ch" FF0000)"
scale="$(p count "$(winpath "$work/loaded.xwd")" "$cx" "$cy" "$cw" 30 646464)"
[[ "${red:-0}" -gt 5000 ]] || no "the loaded file shows ${red:-no} pixels of the envelope's red"
[[ "${scale:-0}" -gt $((cw * 20)) ]] || no "the time scale's grey covers ${scale:-no} pixels"

# A drag of the real pointer from client x 100 to 300, in the waveform's rows.
y=$((cy + ch / 3))
xdotool mousemove $((cx + 100)) $y mousedown 1 mousemove $((cx + 160)) $y mousemove $((cx + 240)) $y \
  mousemove $((cx + 300)) $y mouseup 1
wait_for '^status Start' || no "no selection in the status bar after the drag"
check_status "after the drag"
read -r _ low high <<<"$(grep '^GetCurSelectionRange ' "$trace" | tail -1)"
[[ "$low" == $((2 * 100 * zoom)) && "$high" == $((2 * 300 * zoom)) ]] ||
  no "the drag from x 100 to 300 at zoom $zoom selected $low to $high (expected $((200 * zoom)) to $((600 * zoom)))"
sleep 0.3
shot selected
runs="$(p diff "$(winpath "$work/loaded.xwd")" "$(winpath "$work/selected.xwd")" "$cx" $((cy + 35)) "$cw" $((ch - 35)))"
first="${runs%%-*}"
last="${runs##*-}"
[[ "$runs" != none && "$first" -ge 98 && "$first" -le 101 && "$last" -ge 298 && "$last" -le 302 ]] ||
  no "the screen changed in the columns '$runs' after the drag from 100 to 300"
eval "$(xdotool search --name '^demo.wav - Trelvox Player$' getwindowgeometry --shell | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
p png "$(winpath "$work/selected.xwd")" "$(winpath "$dir/player.png")" "$X" "$Y" "$WIDTH" "$HEIGHT" ||
  no "the probe could not write player.png"

# "+" typed as the main keyboard's Shift and =/+ key, then the keypad's add key: two steps in;
# "-" and the keypad's subtract key: two steps out.
xdotool key plus
wait_for "^ZoomIn $zoom $((zoom / 2))\$" || no "+ (Shift with VK_OEM_PLUS) did not zoom in from $zoom"
xdotool key KP_Add
wait_for "^ZoomIn $((zoom / 2)) $((zoom / 4))\$" || no "the keypad's + did not zoom in from $((zoom / 2))"
sleep 0.3
shot zoomed
red2="$(p count "$(winpath "$work/zoomed.xwd")" "$cx" "$cy" "$cw" "$ch" FF0000)"
green2="$(p count "$(winpath "$work/zoomed.xwd")" "$cx" "$cy" "$cw" "$ch" 00FF00)"
[[ $((${red2:-0} + ${green2:-0})) -gt $((red * 2)) ]] ||
  no "zoomed in four times, the envelope covers $red2 + $green2 pixels (before: $red)"
check_status "after the zoom keys"
# The scroll bar: a click right of its thumb scrolls a page on (about 7/8 of the view's width).
before_scroll="$(grep '^ScrollToPosition ' "$trace" | tail -1 | cut -d' ' -f2)"
xdotool mousemove $((cx + cw - 40)) $((cy + ch + 8)) click 1
sleep 0.5
after_scroll="$(grep '^ScrollToPosition ' "$trace" | tail -1 | cut -d' ' -f2)"
[[ "$after_scroll" -gt "$before_scroll" ]] ||
  no "a click on the scroll bar's right part did not scroll on (from $before_scroll to $after_scroll)"
# Home and End: the first column, then the last ones at the right edge (the scroll range's high
# end, where the file's last column, 176400 / zoom, is the view's last).
mark
xdotool key Home
wait_new '^ScrollToPosition 0$' || no "Home did not scroll to the start"
mark
xdotool key End
wait_new "^ScrollToPosition $((176400 / (zoom / 4) - cw))\$" ||
  no "End scrolled to '$(tail -n +$((marked + 1)) "$trace" | grep '^ScrollToPosition' | tail -1)', not $((176400 / (zoom / 4) - cw))"
xdotool key minus
wait_for "^ZoomOut $((zoom / 4)) $((zoom / 2))\$" || no "- did not zoom out"
xdotool key KP_Subtract
wait_for "^ZoomOut $((zoom / 2)) $zoom\$" || no "the keypad's - did not zoom out"

# ---- playback: a click at the start (a selection of length zero, the caret), then Space ----
xdotool mousemove "$cx" $y click 1
wait_for '^status Start 0:00:00.000|End 0:00:00.000|Length 0:00:00.000$' ||
  no "a click at x 0 shows '$(grep '^status ' "$trace" | tail -1)'"
check_status "after the click"
xdotool mousemove $((cx + cw - 20)) $((cy + 10))  # (the pointer's mark stays still from now on)
sleep 0.6
shot before
xdotool key space
wait_for '^play 0 176400$' 5 || no "Space did not play from the caret to the end: $(grep -E '^(play|error|message)' "$trace" | tail -3)"
marker_at() {  # SHOT: the marker's client x (the first column that differs from "before")
  local r
  r="$(p diff "$(winpath "$work/before.xwd")" "$(winpath "$work/$1.xwd")" "$cx" $((cy + 35)) "$cw" $((ch - 35)))"
  [[ "$r" == none ]] && { echo none; return; }
  echo "${r%%-*}"
}
now() { date +%s%N; }
sleep 0.5
t1=$(now)
shot playing1
t1=$(((t1 + $(now)) / 2))
sleep 0.15
shot playing1b
sleep 2
t2=$(now)
shot playing2
t2=$(((t2 + $(now)) / 2))
x1="$(marker_at playing1)"
x2="$(marker_at playing2)"
# Each move reaches the screen with the call that makes it: 150 ms on (some 5 moves of the
# player's), the marker is elsewhere, not waiting for the caret's next blink to be shown. (The
# caret may have blinked at column 0 meanwhile: only columns right of it count.)
moved="$(p diff "$(winpath "$work/playing1.xwd")" "$(winpath "$work/playing1b.xwd")" "$cx" $((cy + 35)) "$cw" $((ch - 35)))"
[[ " $moved" =~ \ ([3-9]|[1-9][0-9]+)- ]] || no "the marker on the screen stood still for 150 ms while playing (changed columns: $moved)"
if [[ "$x1" == none || "$x2" == none ]]; then
  no "no marker on the screen while playing (at $x1, then $x2)"
else
  # On the screen, at about the device's pace: the columns moved times the frames a column
  # over the time between the shots (loosely: taking a screenshot takes its time too, and the
  # device's pace is checked below).
  rate=$(((x2 - x1) * zoom * 1000000000 / (t2 - t1)))
  [[ $x2 -gt $x1 && $rate -gt 17000 && $rate -lt 60000 ]] ||
    no "the marker moved from x $x1 to $x2 in $(((t2 - t1) / 1000000)) ms: $rate frames a second"
fi
wait_for '^stopped$' 8 || no "playback did not stop at the end of the file"
grep -q '^message Played to the end$' "$trace" || no "the status bar does not say it played to the end"
[[ "$(grep '^SetPlayingPosition ' "$trace" | tail -1)" == "SetPlayingPosition -1" ]] || no "the marker was not taken away at the end"
# The positions the player gave the control only went forward.
sort -n -c <(grep '^SetPlayingPosition [0-9]' "$trace" | cut -d' ' -f2) 2>/dev/null ||
  no "the playing positions went backwards"
# The device's own pace, by the player's clock (the t on each line, in ms): from the first position
# past the start, the positions never run ahead of the time gone by (within 50 ms: the device
# reports its position in steps of 10 ms) and, overall, advance like a device's (PulseAudio's null
# sink starts a stream slowly and then catches up, so not less than 0.6 of real time).
verdict="$(awk '$1 == "SetPlayingPosition" && $2 > 0 && $2 < 176400 {
    if (!n++) { f0 = $2; t0 = $4 }
    if ($2 - f0 > ($4 - t0) * 44.1 + 2205) ahead = ahead " " $2 "@" ($4 - t0) "ms"
    f = $2; t = $4 }
  END { if (n < 2 || t <= t0) print "none"; else if (ahead != "") print "ahead" ahead;
        else if ((f - f0) / (t - t0) < 0.6 * 44.1) print "slow " (f - f0) " frames in " (t - t0) " ms"; else print "ok" }' "$trace")"
[[ "$verdict" == ok ]] || no "the playing positions against the player's clock: $verdict"
[[ "$(grep -c '^SetPlayingPosition [0-9]' "$trace")" -gt 60 ]] ||
  no "only $(grep -c '^SetPlayingPosition [0-9]' "$trace") marker moves in 4 s of playing (about 30 a second expected)"
sleep 0.3
shot ended
[[ "$(marker_at ended)" == none ]] || no "a marker is left on the screen after the end (columns $(marker_at ended))"

# Esc stops at once, and leaves no marker either.
mark
xdotool key space
wait_new '^SetPlayingPosition [1-9]' 5 || no "Space did not play again"
sleep 0.5
xdotool key Escape
wait_for '^message Stopped$' 5 || no "Esc did not stop the playback"
sleep 0.3
shot escaped
[[ "$(marker_at escaped)" == none ]] || no "a marker is left on the screen after Esc (columns $(marker_at escaped))"

# A click right of the file's end puts the caret at its end: Space has nothing to play, and says so.
mark
xdotool mousemove $((cx + cw - 30)) $y click 1
wait_new '^status Start 0:00:04.000|End 0:00:04.000|Length 0:00:00.000$' 3 ||
  no "a click right of the end shows '$(grep '^status ' "$trace" | tail -1)'"
mark
xdotool key space
wait_new '^message Nothing to play from 0:00:04.000' 3 || no "Space at the end of the file did not say there is nothing to play"
tail -n +$((marked + 1)) "$trace" | grep -q '^play ' && no "Space at the end of the file started playing"
# (Back to the start, so that the caret is off the screen again.)
xdotool mousemove "$cx" $y click 1
xdotool mousemove $((cx + cw - 20)) $((cy + 10))
sleep 0.6

# ---- a damaged file through the file dialog: its message, and the picture kept ----
xdotool key ctrl+o
sleep 2
xdotool type --delay 20 "$(winpath "$work/damaged.wav")"
xdotool key Return
wait_for '^error Cannot open .*damaged.wav: damaged: a wave file without a data chunk$' 10 ||
  no "the damaged file gave no message naming it and the reason: $(grep -E '^(error|open)' "$trace" | tail -2)"
sleep 0.5
xdotool search --name '^Trelvox Player$' >/dev/null || no "no message box for the damaged file"
xdotool key Return  # (the message box's OK)
sleep 0.5
shot kept
[[ "$(marker_at kept)" == none ]] || no "the picture changed after the damaged file (columns $(marker_at kept))"
xdotool search --name '^demo.wav - Trelvox Player$' >/dev/null || no "the title no longer names demo.wav"

# ---- another file after a selection: the control keeps the old selection's fixed end across a
# load (GetCurSelectionRange then reads from 0 to it), so the player shows none until a click ----
xdotool mousemove $((cx + 200)) $y mousedown 1 mousemove $((cx + 300)) $y mousemove $((cx + 400)) $y mouseup 1
wait_for '^status Start 0:00:02.321|End 0:00:04.000|' || no "the second drag shows '$(grep '^status ' "$trace" | tail -1)'"
xdotool key ctrl+o
sleep 2
xdotool type --delay 20 "$(winpath "$work/second.wav")"
xdotool key Return
wait_for '^LoadWaveFile .*second.wav zoom' 15 || no "second.wav did not open through the file dialog"
sleep 0.5
[[ "$(grep '^GetCurSelectionRange ' "$trace" | tail -1)" == "GetCurSelectionRange 0 $((2 * 200 * zoom))" ]] ||
  no "after the load the control's range is '$(grep '^GetCurSelectionRange ' "$trace" | tail -1)', not 0 to the old fixed end"
[[ "$(grep '^status ' "$trace" | tail -1)" == "status No selection||" ]] ||
  no "after another file the status bar shows '$(grep '^status ' "$trace" | tail -1)' for the old file's selection"
xdotool search --name '^second.wav - Trelvox Player$' >/dev/null || no "the title does not name second.wav"
xdotool key space
wait_for '^play 0 88200$' 5 || no "Space did not play the new file from its start: $(grep '^play ' "$trace" | tail -1)"
mark
xdotool key Escape
wait_new '^stopped$' 5 || no "Esc did not stop"
# Loop (Ctrl+L): a short selection played again and again until Esc.
zoom2="$(sed -nE 's/^LoadWaveFile .*second.wav zoom ([0-9]+)$/\1/p' "$trace" | tail -1)"
xdotool key ctrl+l
wait_for '^message Loop on$' 3 || no "Ctrl+L did not turn the loop on"
mark
xdotool mousemove $((cx + 10)) $y mousedown 1 mousemove $((cx + 40)) $y mousemove $((cx + 60)) $y mouseup 1
wait_new '^status Start' 3 || no "no selection in second.wav after a drag"
xdotool key space
loop="play $((10 * zoom2)) $((60 * zoom2))"
for _ in $(seq 40); do [[ "$(grep -cxF "$loop" "$trace")" -ge 3 ]] && break; sleep 0.1; done
[[ "$(grep -cxF "$loop" "$trace")" -ge 3 ]] ||
  no "the loop did not play '$loop' three times in 4 s: $(grep '^play ' "$trace" | tail -3 | tr '\n' ';')"
mark
xdotool key Escape
wait_new '^message Stopped$' 3 || no "Esc did not stop the loop"
xdotool key ctrl+l

# ---- files dropped on the window, as from a file manager (X's drag and drop, which Wine turns
# into WM_DROPFILES): the file dropped opens; then second.wav again, for what follows ----
for name in demo second; do
  mark
  "$work/xdnd_drop" $((cx + cw / 2)) $((cy + ch / 2)) "$work/$name.wav" || no "$name.wav could not be dropped"
  wait_new "^LoadWaveFile .*$name.wav zoom" 10 || no "$name.wav dropped on the window did not open"
  sleep 0.3
  xdotool search --name "^$name.wav - Trelvox Player\$" >/dev/null || no "after the drop the title does not name $name.wav"
done

# ---- a resize by the keyboard (the system menu's Size, the right edge moved): the control fills
# the new width, its time scale drawn across it ----
xdotool key alt+space
sleep 0.5
xdotool key s
sleep 0.3
xdotool key Right Right Right Right Right Right Return
sleep 1
read -r _ _ _ rw _ <<<"$(grep '^control ' "$trace" | tail -1)"
if [[ "$rw" -gt "$cw" ]]; then
  shot resized
  # (In the columns the resize added.)
  scale="$(p count "$(winpath "$work/resized.xwd")" $((cx + cw)) "$cy" $((rw - cw)) 30 646464)"
  [[ "${scale:-0}" -gt $(((rw - cw) * 20)) ]] ||
    no "resized from $cw to $rw, the time scale's grey covers ${scale:-no} pixels of the new columns"
else
  no "the keyboard's resize left the control $rw wide (before: $cw)"
fi
eval "$(xdotool search --name '^second.wav - Trelvox Player$' getwindowgeometry --shell | grep -E '^(WIDTH|HEIGHT)=')"
stop

# The window's place and the file opened last are kept for the user.
recent="$(timeout -k 5 60 "$wine_system" reg query 'HKCU\Software\Trelvox\Player' /v Recent1 2>/dev/null | tr -d '\r' |
  sed -nE 's/^ +Recent1 +REG_SZ +(.*)$/\1/p')"
[[ "$recent" == "$(winpath "$work/second.wav")" ]] || no "Recent1 is '$recent' after the run"
kept="$(timeout -k 5 60 "$wine_system" reg query 'HKCU\Software\Trelvox\Player' /v Width 2>/dev/null | tr -d '\r' |
  sed -nE 's/^ +Width +REG_DWORD +0x([0-9a-f]+)$/\1/p')"
[[ -n "$kept" && $((16#$kept)) == "$WIDTH" ]] || no "the window's width is kept as '0x$kept', not its width at the end, $WIDTH"

# ---- files the control cannot take as they are: converted, the copy gone when closed ----
converts() {  # FILE DESCRIBED MIN MAX: converted as DESCRIBED into a copy of MIN to MAX frames
  local name copy unix size zoomed
  name="$(basename "$1")"
  start "$(winpath "$1")" || return
  copy="$(grep "^converted $2 into " "$trace" | sed 's/^converted .* into //')"
  if [[ -z "$copy" ]]; then
    no "$name was not converted as $2: $(grep -E '^(converted|error)' "$trace")"
  else
    grep -q '^progress 100$' "$trace" || no "the conversion of $name showed no progress to 100 %"
    zoomed="$(sed -nE 's/^LoadWaveFile .* zoom ([0-9]+)$/\1/p' "$trace")"
    [[ -n "$zoomed" ]] || no "the converted $name was not loaded"
    unix="$(timeout 30 winepath -u "$copy" 2>/dev/null | tr -d '\r')"
    [[ -f "$unix" ]] || no "the converted copy of $name is not there while it is shown ($unix)"
    size="$(stat -c %s "$unix" 2>/dev/null)"
    [[ -n "$size" && $(((size - 44) % 4)) == 0 && $(((size - 44) / 4)) -ge $3 && $(((size - 44) / 4)) -le $4 ]] ||
      no "the converted copy of $name has ${size:-no} bytes (expected 44 and $3 to $4 frames of 4)"
  fi
  stop
  [[ -z "$copy" || ! -e "$unix" ]] || no "the converted copy of $name is still there after the player closed"
}
for kind in "pcm24 1 48000 PCM, 24-bit, 1 channel, 48000 Hz" "float32 2 44100 IEEE float, 32-bit, 2 channels, 44100 Hz" \
  "pcm32 2 22050 PCM, 32-bit, 2 channels, 22050 Hz" "pcm8 2 44100 PCM, 8-bit, 2 channels, 44100 Hz"; do
  read -r k channels rate described <<<"$kind"
  if p tone "$(winpath "$work/$k.wav")" 2 "$k" "$channels" "$rate"; then
    converts "$work/$k.wav" "$described" 88200 88200  # 2 s at 44,100 frames a second
  else
    no "the probe could not write $k.wav"
  fi
done
# MP3 through the system's decoder (Wine's l3codeca.acm), encoded here by lame: 2 s, and what
# the encoder adds at the ends (its delay and the last frame's padding).
p tone "$(winpath "$work/tone.wav")" 2 pcm16 2 44100 || no "the probe could not write tone.wav"
if lame --quiet -b 128 "$work/tone.wav" "$work/tone.mp3" && lame --quiet -b 64 -m m --resample 22.05 "$work/tone.wav" "$work/mono.mp3"; then
  converts "$work/tone.mp3" "MP3, 2 channels, 44100 Hz" 88200 92610
  converts "$work/mono.mp3" "MP3, 1 channel, 22050 Hz" 88200 92610
else
  no "lame could not encode the MP3 files"
fi

# ---- without the registry: --inproc loads the TRELVOX.OCX beside the player ----
timeout -k 5 60 "$wine_system" regsvr32 /s /u "$(winpath "$ocx")" || no "regsvr32 /u exited with $?"
start "$(winpath "$work/demo.wav")"
grep -q '^error ATL could not create TRELVOX.TrelvoxCtrl.1: is TRELVOX.OCX registered' "$trace" ||
  no "unregistered, the player does not say the control is not registered: $(grep '^error' "$trace")"
# (Its message box, given the keyboard: no window manager does that here.)
xdotool search --sync --onlyvisible --name '^Trelvox Player$' windowfocus --sync key Return
for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && { no "the player did not end after saying it cannot start"; kill "$pid"; }
wait "$pid" 2>/dev/null
pid=""
start --inproc "$(winpath "$work/demo.wav")" && {
  grep -qxF "sited $(winpath "$(dirname "$player")")\\TRELVOX.OCX through AtlAxAttachControl" "$trace" ||
    no "--inproc did not site the module beside the player: $(grep -E '^(sited|error)' "$trace")"
  grep -q '^LoadWaveFile .* zoom [0-9]' "$trace" || no "--inproc: the file was not loaded"
  read -r _ cx cy cw ch <<<"$(grep '^control ' "$trace" | tail -1)"
  # (A new start takes the size the window had when it was closed.)
  [[ "$cw" == "$rw" ]] || no "started again, the control is $cw wide, not the $rw it was when the player closed"
  xdotool mousemove $((cx + 50)) $((cy + ch / 3)) mousedown 1 mousemove $((cx + 120)) $((cy + ch / 3)) mouseup 1
  wait_for '^status Start' || no "--inproc: no selection after a drag"
  check_status "--inproc, after the drag"
  stop
}
timeout -k 5 60 "$wine_system" regsvr32 /s "$(winpath "$ocx")" || no "regsvr32 /s exited with $?"

# ---- no audio device: said in the status bar, and the rest works ----
timeout -k 5 60 "$wine_system" reg add 'HKCU\Software\Wine\Drivers' /v Audio /d '' /f >/dev/null 2>&1
start "$(winpath "$work/demo.wav")" && {
  xdotool key space
  wait_for '^message cannot play' 10 || no "no audio device: the status bar does not say so: $(tail -3 "$trace")"
  xdotool key plus
  wait_for '^ZoomIn ' 5 || no "no audio device: the zoom key does nothing any more"
  stop
}
timeout -k 5 60 "$wine_system" reg delete 'HKCU\Software\Wine\Drivers' /v Audio /f >/dev/null 2>&1

[[ $fail -eq 0 ]] && echo "player: dragged, zoomed, played to the end at the device's pace, kept its picture for a damaged file, converted four wave formats and MP3"
exit $fail
