#!/usr/bin/env bash
# The application as a user gets it, on the test desktop (desktop.sh --wm):
#   install_test.sh prefix BUILD_DIR    cmake --install into a prefix whose path has a space
#   install_test.sh package BUILD_DIR   the Debian package, built by CPack from the same
#                                       tree and unpacked with dpkg -x (exit 77: no dpkg)
# Each checks the files where the desktop and the shell look for them, starts the
# installed program, sees hooks that named a deleted build tree moved to the
# installed hook, and answers a permission request from the installed hook by hot key.
# The prefix also meets a build tree: its menu entry, links, login item and the
# agents' hooks, in both orders; then the hooks are removed from the shell and
# leave nothing behind.
set -euo pipefail
mode=$1
build=$(cd "$2" && pwd)
scratch=$VESH_TEST_DIR/install
mkdir -p "$scratch"
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
expect_file() {  # TEST PATH WHAT
  test "$1" "$2" || fail "$3 missing: $2"
}

# The files: ROOT is where the tree was unpacked, PREFIX the prefix it was built for.
check_layout() {
  local top=$1$2 prefix=$2
  expect_file -x "$top/bin/vesh-agent" "the application"
  expect_file -x "$top/libexec/vesh-agent/veshagent-hook" "the hook program"
  expect_file -L "$top/bin/veshagent-hook" "the shell's link to the hook"
  [[ $(readlink -f "$top/bin/veshagent-hook") == "$(readlink -f "$top/libexec/vesh-agent/veshagent-hook")" ]] ||
    fail "bin/veshagent-hook leads to $(readlink "$top/bin/veshagent-hook")"
  local desktop=$top/share/applications/vesh-agent.desktop exec="$prefix/bin/vesh-agent"
  [[ $exec == *' '* ]] && exec="\"$exec\""
  expect_file -f "$desktop" "the desktop entry"
  grep -qxF "Exec=$exec %u" "$desktop" || fail "desktop entry: $(grep '^Exec=' "$desktop")"
  grep -qxF "MimeType=x-scheme-handler/veshagent;" "$desktop" || fail "desktop entry: no veshagent: handler"
  grep -qxF "Icon=vesh-agent" "$desktop" || fail "desktop entry: $(grep '^Icon=' "$desktop")"
  desktop-file-validate "$desktop" || fail "desktop-file-validate"
  expect_file -s "$top/share/icons/hicolor/scalable/apps/vesh-agent.svg" "the icon"
  expect_file -s "$top/share/doc/vesh-agent/README.md" "the README"
  expect_file -s "$top/share/doc/vesh-agent/copyright" "the licence"
}

wait_until() {  # SECONDS COMMAND...
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.1
  done
}

hook_commands() {
  [[ -f $1 ]] || { echo "(no $1)"; return; }
  python3 -c 'import json, sys
hooks = json.load(open(sys.argv[1]))["hooks"]
print("\n".join(sorted({e["command"] for groups in hooks.values() for g in groups for e in g["hooks"]})))' "$1"
}

run_installed() {  # ROOT PREFIX
  local top=$1$2
  local hook=$top/libexec/vesh-agent/veshagent-hook log=$scratch/app.log
  local socket=$XDG_RUNTIME_DIR/vesh-agent/events.sock
  # Hooks connected by a build tree that has been deleted since.
  mkdir -p "$scratch/old-build/bin"
  cp "$build/bin/veshagent-hook" "$scratch/old-build/bin/"
  "$scratch/old-build/bin/veshagent-hook" install claude-code >/dev/null
  rm -r "$scratch/old-build"
  local settings=$HOME/.claude/settings.json
  [[ $(hook_commands "$settings") == "'$scratch/old-build/bin/veshagent-hook' claude-code" ]] ||
    fail "the old hooks were not set up: $(hook_commands "$settings")"

  QT_LOGGING_RULES="engine.debug=true" "$top/bin/vesh-agent" 2>"$log" &
  local app=$!
  wait_until 60 test -S "$socket" || fail "no event socket at $socket"
  repointed() { [[ $(hook_commands "$settings") == "'$hook' claude-code" ]]; }
  wait_until 30 repointed || fail "hooks not moved to the installed hook: $(hook_commands "$settings")"
  [[ ! -e $HOME/.codex/hooks.json ]] || fail "Codex had no hooks, and got some"
  [[ ! -e $HOME/Library ]] || fail "something was made under ~/Library"

  # A permission request from the installed hook (through the shell's link),
  # answered with the hot key once its card is on screen.
  printf '{"hook_event_name":"PermissionRequest","session_id":"install-1","cwd":"%s","tool_name":"Bash","tool_input":{"command":"make install"}}' \
    "$HOME" | "$top/bin/veshagent-hook" claude-code >"$scratch/hook.out" &
  local request=$!
  if wait_until 60 grep -q "notch card frame at" "$log"; then
    xdotool key ctrl+alt+y
  else
    fail "no card for the permission request"
    kill "$request" 2>/dev/null || true
  fi
  local status=0
  wait "$request" || status=$?
  ((status == 0)) || fail "the hook ended with $status"
  grep -qF '"decision":{"behavior":"allow"}' "$scratch/hook.out" || fail "the hook printed: $(cat "$scratch/hook.out")"

  kill -TERM "$app"
  status=0
  wait "$app" || status=$?
  ((status == 0)) || fail "the application ended with $status: $(tail -n 5 "$log")"
}

# The application with its output in LOG, started and drawn; its id in $app.
start_drawn() {  # PROGRAM LOG
  : >"$2"
  QT_LOGGING_RULES="engine.debug=true" "$1" 2>"$2" &
  app=$!
  wait_until 60 grep -q "dashboard first frame" "$2" || fail "$1 did not draw its window: $(tail -n 5 "$2")"
}
stop_app() {  # LOG
  kill -TERM "$app"
  local status=0
  wait "$app" || status=$?
  ((status == 0)) || fail "the application ended with $status: $(tail -n 5 "$1")"
}

# Both agents' hooks run HOOK.
hooks_run() {  # HOOK
  [[ $(hook_commands "$HOME/.claude/settings.json") == "'$1' claude-code" &&
    $(hook_commands "$HOME/.codex/hooks.json") == "'$1' codex" ]]
}
hooks_shown() {
  echo "$(hook_commands "$HOME/.claude/settings.json") / $(hook_commands "$HOME/.codex/hooks.json")"
}

# The menu entry, veshagent: links, the login item and the hooks with the installed copy
# (its share on XDG_DATA_DIRS, its desktop database updated as a package's
# install does) and a build tree, in both orders.
desktop_entries() {  # PREFIX
  local installed=$1/bin/vesh-agent old=$scratch/entries-build/bin
  local user=$XDG_DATA_HOME/applications/vesh-agent.desktop autostart=$XDG_CONFIG_HOME/autostart/vesh-agent.desktop
  local plain=${XDG_DATA_DIRS:-/usr/local/share:/usr/share}
  local exec="Exec=\"$installed\""
  update-desktop-database "$1/share/applications"
  rm -f "$user"

  # A build tree run before the install: it became the links' handler and was
  # set to start at login; then it was deleted.
  mkdir -p "$old"
  cp "$build/bin/vesh-agent" "$build/bin/veshagent-hook" "$old/"
  XDG_DATA_DIRS=$plain start_drawn "$old/vesh-agent" "$scratch/entries-1.log"
  handler() { [[ $(xdg-mime query default x-scheme-handler/veshagent) == vesh-agent.desktop ]]; }
  wait_until 30 handler || fail "the build tree did not become the handler"
  stop_app "$scratch/entries-1.log"
  grep -qxF "Exec=$old/vesh-agent %u" "$user" || fail "no handler entry for the build tree: $(cat "$user")"
  [[ $("$old/vesh-agent" --login-item on) == "login item: enabled" ]] || fail "the build tree's login item is not on"
  rm -r "$scratch/entries-build"
  [[ $("$installed" --login-item) == "login item: not found" ]] || fail "the login item still starts something"
  # The hooks connected from a build tree that is still there.
  local hook=$1/libexec/vesh-agent/veshagent-hook
  "$build/bin/veshagent-hook" install claude-code >/dev/null
  "$build/bin/veshagent-hook" install codex >/dev/null
  hooks_run "$build/bin/veshagent-hook" || fail "the build tree's hooks were not set up: $(hooks_shown)"

  # The installed program: its menu entry shows again and handles the links,
  # the login item starts it, the hooks move to its hook.
  export XDG_DATA_DIRS="$1/share:$plain"
  start_drawn "$installed" "$scratch/entries-2.log"
  wait_until 30 hooks_run "$hook" || fail "the hooks stayed with the build tree: $(hooks_shown)"
  [[ ! -e $user ]] || fail "the build tree's handler entry hides the installed one: $(cat "$user")"
  grep -qxF "$exec" "$autostart" || fail "the login item starts $(grep '^Exec=' "$autostart")"
  [[ $("$installed" --login-item) == "login item: enabled" ]] || fail "the login item is not enabled"
  no_cached() { ! grep -q vesh-agent.desktop "$XDG_DATA_HOME/applications/mimeinfo.cache"; }
  wait_until 30 no_cached || fail "mimeinfo.cache still names the removed entry"
  gio open veshagent://billing 2>"$scratch/link-1.err" || fail "gio open: $(cat "$scratch/link-1.err")"
  wait_until 30 grep -q "another Vesh Agent is running; exiting" "$scratch/link-1.err" ||
    fail "the link did not reach the running program: $(cat "$scratch/link-1.err")"
  stop_app "$scratch/entries-2.log"

  # Then a build tree: it writes no entry over the installed one, leaves the
  # login item and the hooks to it, and still gets the links while it runs.
  start_drawn "$build/bin/vesh-agent" "$scratch/entries-3.log"
  wait_until 30 grep -q "the Codex hooks stay with" "$scratch/entries-3.log" ||
    fail "the build tree did not look at the hooks: $(tail -n 5 "$scratch/entries-3.log")"
  hooks_run "$hook" || fail "the build tree took the hooks: $(hooks_shown)"
  [[ ! -e $user ]] || fail "the build tree hid the installed entry: $(cat "$user")"
  grep -qxF "$exec" "$autostart" || fail "the build tree took the login item: $(grep '^Exec=' "$autostart")"
  gio open veshagent://billing 2>"$scratch/link-2.err" || fail "gio open: $(cat "$scratch/link-2.err")"
  wait_until 30 grep -q "another Vesh Agent is running; exiting" "$scratch/link-2.err" ||
    fail "the link did not reach the build tree: $(cat "$scratch/link-2.err")"
  stop_app "$scratch/entries-3.log"
  [[ ! -e $user ]] || fail "the build tree hid the installed entry: $(cat "$user")"
  "$installed" --login-item off >/dev/null

  # Installed more than once, the hooks come out from the shell without a trace.
  local agent
  for agent in claude-code codex; do
    "$1/bin/veshagent-hook" uninstall "$agent" >/dev/null || fail "uninstall $agent failed"
  done
  [[ ! -e $HOME/.claude && ! -e $HOME/.codex ]] ||
    fail "removing the hooks left: $(find "$HOME/.claude" "$HOME/.codex" 2>/dev/null | tr '\n' ' ')"
}

# Every package named in Depends is known here, and every library the
# installed programs load directly comes from one of them.
check_depends() {  # DEB ROOT
  local depends
  depends=$(dpkg-deb -f "$1" Depends | tr -d ' ' | tr ',' '\n' | sed 's/(.*//')
  local p
  for p in $depends; do
    dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q "install ok installed" || fail "Depends names $p, not installed here"
  done
  local program lib path owner
  for program in "$2/usr/bin/vesh-agent" "$2/usr/libexec/vesh-agent/veshagent-hook"; do
    for lib in $(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
      path=$(ldd "$program" | awk -v l="$lib" '$1 == l {print $3} $1 ~ "/" l "$" {print $1}')
      [[ -n $path ]] || { fail "$lib of $program not found"; continue; }
      owner=$(dpkg -S "$path" 2>/dev/null || dpkg -S "$(readlink -f "$path")" 2>/dev/null || dpkg -S "/usr$path" 2>/dev/null || true)
      owner=${owner%%:*}
      # A sanitized build's runtimes belong to that build, not to the package.
      [[ $owner == libasan* || $owner == libubsan* || $owner == libtsan* ]] && continue
      grep -qx "$owner" <<<"$depends" || fail "$lib ($path, package ${owner:-none}) is not in Depends"
    done
  done
}

case $mode in
  prefix)
    prefix="$scratch/my prefix"
    cmake --install "$build" --prefix "$prefix" >"$scratch/install.log"
    check_layout "" "$prefix"
    run_installed "" "$prefix"
    desktop_entries "$prefix"
    ;;
  package)
    if ! command -v dpkg >/dev/null || ! command -v dpkg-deb >/dev/null; then
      echo "SKIPPED: the Debian package test needs dpkg and dpkg-deb, which are not installed"
      exit 77
    fi
    # gzip: the test pays for a package build, not for xz's best compression.
    cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/package" \
      -D CPACK_DEBIAN_COMPRESSION_TYPE=gzip >"$scratch/cpack.log"
    deb=$(ls "$scratch"/package/vesh-agent_*.deb)
    echo "package: $(basename "$deb"), $(du -k "$deb" | cut -f1) KiB (gzip)"
    echo "Depends: $(dpkg-deb -f "$deb" Depends)"
    echo "Installed-Size: $(dpkg-deb -f "$deb" Installed-Size) KiB"
    dpkg -x "$deb" "$scratch/root"
    check_layout "$scratch/root" /usr
    check_depends "$deb" "$scratch/root"
    run_installed "$scratch/root" /usr
    ;;
  *)
    echo "usage: install_test.sh prefix|package BUILD_DIR" >&2
    exit 2
    ;;
esac

if ((failures)); then
  echo "$failures failed" >&2
  exit 1
fi
echo "install test ($mode): all checks passed"
