#!/usr/bin/env bash
# Runs inside the test desktop (tests/app/desktop.sh): starts the application
# in screens mode, gives it live sessions through the real hook program, then
# lets it draw its screens into OUT.
#   scripts/screens-app.sh BUILD OUT
set -euo pipefail
build=$1 out=$2
export VESHAGENT_SOCKET="$VESH_TEST_DIR/events.sock"
seeded="$VESH_TEST_DIR/seeded"
VESH_SCREENS="$out" VESH_SCREENS_SEEDED="$seeded" "$build/bin/vesh-agent" &
app=$!
for _ in $(seq 600); do [[ -S $VESHAGENT_SOCKET ]] && break; sleep 0.1; done

hook() {  # agent, event, session, folder, extra JSON members
  mkdir -p "$HOME/code/$4"
  printf '{"hook_event_name":"%s","session_id":"%s","cwd":"%s"%s}' "$2" "$3" "$HOME/code/$4" "$5" |
    "$build/bin/veshagent-hook" "$1" >/dev/null
}
hook claude-code UserPromptSubmit s-web web ',"prompt":"fix the flaky login test"'
hook codex UserPromptSubmit s-docs docs ',"prompt":"update the install guide"'
hook codex Stop s-docs docs ',"last_assistant_message":"Updated the install guide."'
# Waits for an answer; the desktop ends it when the application is done.
hook claude-code PermissionRequest s-api api ',"tool_name":"Bash","tool_input":{"command":"pnpm test"}' &
sleep 1
touch "$seeded"
wait "$app"
if [[ -s ${VESH_TEST_NOTIFY_LOG:-} ]]; then cp "$VESH_TEST_NOTIFY_LOG" "$out/notifications-posted.jsonl"; fi
