#!/usr/bin/env bash
# A private desktop for one application test:
#   desktop.sh [--x11] [--tray] [--wm] [--screen WxH] -- COMMAND [ARG...]
# Runs COMMAND inside a fresh temporary HOME with its own D-Bus session and
# returns its exit status. Everything started here is stopped at exit and the
# temporary folder removed.
#
# COMMAND sees:
#   HOME, XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME  fresh folders under VESH_TEST_DIR
#   XDG_RUNTIME_DIR, TMPDIR  fresh, mode 0700
#   XDG_DATA_DIRS, XDG_CONFIG_DIRS  the system's folders (links), without their
#                            application entries, MIME defaults and login items
#   VESH_TEST_DIR            the temporary folder (scratch space is free to use)
#   DBUS_SESSION_BUS_ADDRESS a private session bus, with gnome-keyring's Secret
#                            Service unlocked (password VESH_TEST_KEYRING_PASSWORD)
#   VESH_TEST_NOTIFY_LOG     one JSON line per Notify call to the recording
#                            org.freedesktop.Notifications (notify_server.py)
#   VESH_TEST_REVEAL_LOG     one JSON line per ShowItems/ShowFolders call to the
#                            recording org.freedesktop.FileManager1
#                            (file_manager_server.py); not started when
#                            VESH_TEST_NO_FILE_MANAGER=1
#   VESH_TEST_OPEN_LOG       one line per xdg-open call (its arguments); the
#                            recording xdg-open is first on PATH and hands over to
#                            the real one for veshagent: URLs or when
#                            VESH_TEST_OPEN_REAL=1; VESH_TEST_DIR/open-env.log gets
#                            a block per call: "xdg-open", "env NAME=VALUE" for
#                            each QT_ variable it saw, "end"; it ends with
#                            status VESH_TEST_OPEN_EXIT (0 unless set; 3 is
#                            xdg-open's "no browser found")
#   VESH_TEST_STANDIN_URL    the stand-in service, http://127.0.0.1:PORT
#                            (GET …/_standin/log lists its requests)
#   VESH_TEST_STANDIN_KEY    the authentication key the stand-in expects
#   VESH_AUDIO_SILENT_OUTPUT 1: the application plays into GStreamer's silent
#                            sink as if it were a speaker (there is no sound
#                            card here); unset it to meet the missing output
#   DISPLAY                  an Xvfb screen (1920x1080, or WxH with --screen)
#                            with --x11, else unset and QT_QPA_PLATFORM=offscreen
#                            (never the caller's: the keyring's prompter would
#                            show there and wait); --tray adds trayer (a system
#                            tray), --wm adds openbox
# VESH_BIN_DIR and VESH_SOURCE_DIR pass through from CTest.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
python=/usr/bin/python3  # the system one: it has python3-dbus

die() { echo "desktop.sh: $*" >&2; exit 125; }

# Waits up to 120 s for a condition (a command); fails the run otherwise. The
# limit is generous: with the suite and a build sharing two cores, Xvfb was
# seen to take over 30 s to offer its display.
wait_for() {
  local what=$1; shift
  local deadline=$((SECONDS + 120))
  while ((SECONDS < deadline)); do
    "$@" && return 0
    sleep 0.05
  done
  die "timed out waiting for $what"
}

x11=0 tray=0 wm=0 screen=1920x1080
parse_flags() {
  while [[ $# -gt 0 ]]; do
    case $1 in
      --x11) x11=1 ;;
      --tray) tray=1 x11=1 ;;
      --wm) wm=1 x11=1 ;;
      --screen)
        [[ ${2:-} =~ ^[0-9]+x[0-9]+$ ]] || die "--screen takes WIDTHxHEIGHT"
        screen=$2 x11=1
        shift
        ;;
      --) shift; command=("$@"); return ;;
      *) die "unknown option $1 (usage: desktop.sh [--x11] [--tray] [--wm] [--screen WxH] -- COMMAND...)" ;;
    esac
    shift
  done
  die "no command (usage: desktop.sh [--x11] [--tray] [--wm] [--screen WxH] -- COMMAND...)"
}

# ---- inside the private D-Bus session --------------------------------------
inside() {
  parse_flags "$@"
  local pids=()
  stop_all() {
    local i
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
      kill "${pids[i]}" 2>/dev/null || true
    done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  }
  trap stop_all EXIT

  # Start the services side by side, then wait for each.
  # The Secret Service: gnome-keyring creates and unlocks the login keyring.
  printf '%s' "$VESH_TEST_KEYRING_PASSWORD" |
    gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 &
  local keyring_starter=$!
  "$python" "$here/notify_server.py" "$VESH_TEST_NOTIFY_LOG" "$VESH_TEST_DIR/notify.ready" &
  pids+=($!)
  if [[ ${VESH_TEST_NO_FILE_MANAGER:-0} != 1 ]]; then
    "$python" "$here/file_manager_server.py" "$VESH_TEST_REVEAL_LOG" "$VESH_TEST_DIR/file_manager.ready" &
    pids+=($!)
  fi
  "$python" "$source_dir/tools/standin/standin.py" --auth-key "$VESH_TEST_STANDIN_KEY" \
    >"$VESH_TEST_DIR/standin.port" 2>"$VESH_TEST_DIR/standin.err" &
  pids+=($!)
  if ((x11)); then
    Xvfb -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp 3>"$VESH_TEST_DIR/display" 2>"$VESH_TEST_DIR/xvfb.err" &
    pids+=($!)
  fi

  wait "$keyring_starter" || die "gnome-keyring-daemon failed"
  has_name() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.NameHasOwner "string:$1" 2>/dev/null | grep -q 'boolean true'
  }
  wait_for "the Secret Service" has_name org.freedesktop.secrets
  local keyring_pid
  keyring_pid=$(dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.GetConnectionUnixProcessID string:org.freedesktop.secrets | awk '/uint32/ {print $2}')
  [[ -n $keyring_pid ]] && pids+=("$keyring_pid")

  wait_for "the notification server" test -e "$VESH_TEST_DIR/notify.ready"
  if [[ ${VESH_TEST_NO_FILE_MANAGER:-0} != 1 ]]; then
    wait_for "the file manager" test -e "$VESH_TEST_DIR/file_manager.ready"
  fi
  port_written() { grep -q '^[0-9][0-9]*$' "$VESH_TEST_DIR/standin.port"; }
  wait_for "the stand-in service" port_written
  export VESH_TEST_STANDIN_URL="http://127.0.0.1:$(head -n1 "$VESH_TEST_DIR/standin.port")"

  if ((x11)); then
    wait_for "Xvfb" test -s "$VESH_TEST_DIR/display"
    export DISPLAY=":$(head -n1 "$VESH_TEST_DIR/display")"
    unset QT_QPA_PLATFORM
  else
    unset DISPLAY
    export QT_QPA_PLATFORM=offscreen
  fi
  if ((wm)); then
    local openbox openbox_starts=0
    start_openbox() {
      openbox --sm-disable >/dev/null 2>"$VESH_TEST_DIR/openbox.err" &
      openbox=$!
      pids+=("$openbox")
      openbox_starts=$((openbox_starts + 1))
    }
    # On a loaded machine openbox has ended at once, silently, now and then:
    # it gets two more tries.
    wm_ready() {
      if ! kill -0 "$openbox" 2>/dev/null; then
        local status=0
        wait "$openbox" || status=$?
        ((openbox_starts < 3)) || die "openbox ended (status $status): $(cat "$VESH_TEST_DIR/openbox.err")"
        echo "desktop.sh: openbox ended (status $status); starting it again" >&2
        start_openbox
        return 1
      fi
      xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'
    }
    start_openbox
    wait_for "openbox" wm_ready
  fi
  if ((tray)); then
    trayer --edge top --align right --widthtype request --height 24 --SetDockType true >/dev/null 2>&1 &
    pids+=($!)
    tray_ready() { xdotool search --classname trayer >/dev/null 2>&1; }
    wait_for "trayer" tray_ready
  fi

  local status=0
  "${command[@]}" || status=$?
  # A window that never shows is the window manager's doing as often as the
  # test's: say how it fared.
  if ((status != 0 && wm)); then
    local fate=running
    kill -0 "$openbox" 2>/dev/null || fate="ended"
    echo "desktop.sh: openbox $fate after $openbox_starts start(s); it said: $(cat "$VESH_TEST_DIR/openbox.err")" >&2
  fi
  exit "$status"
}

if [[ ${1:-} == --inside ]]; then
  shift
  inside "$@"
fi

# ---- outside: the temporary desktop and its removal ------------------------
parse_flags "$@"

dir=$(mktemp -d "${TMPDIR:-/tmp}/vesh-desktop.XXXXXX")
child=
# Stops every process that still carries this desktop's marker (the command's
# own children included), then removes the folder.
cleanup() {
  local status=$?
  [[ -n $child ]] && kill "$child" 2>/dev/null
  local marker="VESH_TEST_DIR=$dir" left=()
  for round in TERM KILL; do
    mapfile -t left < <(grep -lzxF "$marker" /proc/[0-9]*/environ 2>/dev/null | cut -d/ -f3 | grep -vx "$$")
    ((${#left[@]})) || break
    kill "-$round" "${left[@]}" 2>/dev/null || true
    [[ $round == TERM ]] && sleep 0.2
  done
  rm -rf "$dir"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

home=$dir/home
mkdir -p "$home/.config" "$home/.local/share" "$home/.cache" "$dir/run" "$dir/bin" "$dir/tmp"
chmod 700 "$dir" "$dir/run" "$dir/tmp"

# The system's data and configuration folders, less the desktop's application
# databases (entries, MIME defaults, login items): a copy of the program
# installed on this machine, or another run's, would otherwise decide here
# which program handles veshagent: links and what starts at login.
mirror() {  # FROM TO SKIP...
  local from=$1 to=$2 entry
  shift 2
  mkdir -p "$to"
  for entry in "$from"/*; do
    [[ -e $entry ]] || continue
    [[ " $* " == *" ${entry##*/} "* ]] || ln -s "$entry" "$to/"
  done
}
mirror /usr/share "$dir/system/share" applications
mkdir -p "$dir/system/share/applications"
mirror /etc/xdg "$dir/system/xdg" autostart mimeapps.list

cat >"$dir/bin/xdg-open" <<'EOF'
#!/bin/sh
# Records what the application opens; hands veshagent: URLs (and everything
# when VESH_TEST_OPEN_REAL=1) to the real xdg-open. Otherwise it ends with
# VESH_TEST_OPEN_EXIT, as one that found no browser (3) would.
printf '%s\n' "$*" >>"$VESH_TEST_OPEN_LOG"
{ echo xdg-open; env | grep '^QT_' | sed 's/^/env /'; echo end; } >>"$VESH_TEST_DIR/open-env.log"
case $1 in
  veshagent:*) exec /usr/bin/xdg-open "$@" ;;
esac
[ "${VESH_TEST_OPEN_REAL:-0}" = 1 ] && exec /usr/bin/xdg-open "$@"
exit "${VESH_TEST_OPEN_EXIT:-0}"
EOF
chmod +x "$dir/bin/xdg-open"
: >"$dir/notify.jsonl"
: >"$dir/open.log"
: >"$dir/reveal.jsonl"

env -u DBUS_SESSION_BUS_ADDRESS -u WAYLAND_DISPLAY -u XDG_CURRENT_DESKTOP -u XDG_SESSION_TYPE \
  -u DESKTOP_SESSION -u SESSION_MANAGER -u GNOME_KEYRING_CONTROL -u SSH_AUTH_SOCK -u BROWSER \
  -u VESHAGENT_SOCKET -u XAUTHORITY -u DISPLAY \
  HOME="$home" TMPDIR="$dir/tmp" \
  XDG_DATA_DIRS="$dir/system/share" XDG_CONFIG_DIRS="$dir/system/xdg" \
  XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache" \
  XDG_RUNTIME_DIR="$dir/run" \
  PATH="$dir/bin:$PATH" \
  VESH_TEST_DIR="$dir" \
  VESH_TEST_NOTIFY_LOG="$dir/notify.jsonl" \
  VESH_TEST_OPEN_LOG="$dir/open.log" \
  VESH_TEST_REVEAL_LOG="$dir/reveal.jsonl" \
  VESH_TEST_KEYRING_PASSWORD=vesh-test \
  VESH_TEST_STANDIN_KEY=standin-public-key \
  VESH_AUDIO_SILENT_OUTPUT=1 \
  dbus-run-session -- bash "${BASH_SOURCE[0]}" --inside "$@" 0<&0 &
child=$!
status=0
wait "$child" || status=$?
child=
exit "$status"
