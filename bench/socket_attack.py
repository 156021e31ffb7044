#!/usr/bin/python3
"""The event socket under attack, against the running application.

    socket_attack.py crowd HOOK PID [--seconds S] [--hook-loops N] [--raw-loops N] [--spare N]
    socket_attack.py flood HOOK PID [--megabytes N] [--text T] [--after S]
    socket_attack.py large HOOK PID [--megabytes N] [--after S]

Runs inside a private desktop (tests/app/desktop.sh) beside the application
PID, which was started with an always-allow rule for Bash commands that
begin "echo allowed": such a request is answered allow at once, so an answer
shows that the application handled it. Raw clients write the lines the hook
itself would (its --dry-run) to the socket the hook uses.

crowd: the connection table nearly full of permission requests that nobody
answers (raw clients, as many as the application's connection bound less
SPARE), then for S seconds HOOK-LOOPS loops of real hook runs, each an
allowed request, and RAW-LOOPS processes of raw newcomers (connect, write a
line 0-300 us later, read until the end; every other one an allowed request,
the rest tool events). Each hook run got its answer, said on standard error
why it was turned away, or ended with nothing; each newcomer was handled (an
answer, or the end with nothing said after its event was written whole), was
turned away with a reason, or ended silently. The held requests must all
still wait at the end.

flood: one connection writes MEGABYTES of TEXT + line feed lines as fast as
the application reads them, while an honest client sends an allowed request
every 100 ms and times its answer. Resident memory at rest before, its peak
(VmHWM, reset before the flood, and VmRSS sampled every 100 ms) and AFTER
seconds after the application closed the flooding connection.

large: one event line of MEGABYTES through the real hook, once as a tool
call's command (the subject) and once as a prompt, whose session then ends:
resident memory before, at the peak and AFTER seconds after each.
"""

import argparse
import concurrent.futures
import json
import multiprocessing
import os
import random
import select
import socket
import statistics
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from hook_traffic import App  # noqa: E402

REFUSAL = "veshagent-hook: Vesh Agent did not take this event: "


def now():
    return time.monotonic()


def socket_path():
    return os.path.join(os.environ["XDG_RUNTIME_DIR"], "vesh-agent", "events.sock")


def payload(event, session, **fields):
    body = {"hook_event_name": event, "session_id": session, "cwd": os.environ["HOME"] + "/work/attack"}
    body.update(fields)
    return json.dumps(body).encode()


def allowed(session, n):
    return payload("PermissionRequest", session, tool_name="Bash", tool_input={"command": f"echo allowed {n}"})


def wire_event(hook, data, request=False):
    """The event the hook would send for this payload."""
    out = subprocess.run([hook, "claude-code", "--dry-run"], input=data, capture_output=True, check=True).stdout
    event = json.loads(out)
    if request:
        event["awaits_decision"] = True
    return event


def wire_line(event, **changes):
    event = dict(event, **changes)
    return json.dumps(event, separators=(",", ":")).encode() + b"\n"


def connect(timeout=10):
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    s.settimeout(timeout)
    s.connect(socket_path())
    return s


def read_to_end(s, limit):
    """What the server sends until it ends the connection or `limit` s pass;
    whether the end came."""
    data = b""
    deadline = now() + limit
    while True:
        left = deadline - now()
        if left <= 0:
            return data, False
        s.settimeout(left)
        try:
            chunk = s.recv(65536)
        except socket.timeout:
            return data, False
        except ConnectionResetError:
            return data, True
        if not chunk:
            return data, True
        data += chunk


def reply_of(data):
    """("refused", reason), ("decision", name) or (None, None) for the first line."""
    line = data.split(b"\n", 1)[0].strip()
    if not line:
        return None, None
    try:
        value = json.loads(line)
    except ValueError:
        return None, None
    if isinstance(value, dict) and "refused" in value:
        return "refused", str(value["refused"])
    if isinstance(value, dict) and "decision" in value:
        return "decision", str(value["decision"])
    return None, None


def cpu_seconds(pid):
    fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def settle(app, ceiling=240):
    """Waits until the application uses under 5 % of a core over a second."""
    start = now()
    while now() - start < ceiling:
        before = cpu_seconds(app.pid)
        time.sleep(1)
        if cpu_seconds(app.pid) - before < 0.05:
            break
    return now() - start


def status_kb(pid, key):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    return 0


def reset_peak(pid):
    """VmHWM starts again from the resident size now."""
    with open(f"/proc/{pid}/clear_refs", "w") as f:
        f.write("5")


def mb(kb):
    return f"{kb / 1024:.0f} MB"


def connection_bound(pid):
    """default_connection_limit() as the application computes it."""
    with open(f"/proc/{pid}/limits") as limits:
        for line in limits:
            if line.startswith("Max open files"):
                soft = line.split()[3]
                descriptors = 4096 if soft == "unlimited" else int(soft)
                return min(max(descriptors // 4, 64), 1024)
    return 1024


class Sampler:
    """Resident memory every 100 ms."""

    def __init__(self, pid):
        self.pid = pid
        self.samples = []  # (time, VmRSS, VmHWM)
        self.stop = threading.Event()
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        while not self.stop.wait(0.1):
            try:
                self.samples.append((now(), status_kb(self.pid, "VmRSS"), status_kb(self.pid, "VmHWM")))
            except OSError:
                return

    def peak(self, since=0.0):
        chosen = [s for s in self.samples if s[0] >= since]
        return max((s[1] for s in chosen), default=0), max((s[2] for s in chosen), default=0)

    def close(self):
        self.stop.set()
        self.thread.join()


class Tally:
    def __init__(self, kinds):
        self.counts = {k: 0 for k in kinds}
        self.reasons = {}
        self.silent = []  # what the first silent ones did
        self.lock = threading.Lock()

    def add(self, kind, reason=None, detail=None):
        with self.lock:
            self.counts[kind] += 1
            if reason is not None:
                self.reasons[reason] = self.reasons.get(reason, 0) + 1
            if detail is not None and len(self.silent) < 10:
                self.silent.append(detail)

    def merge(self, other):
        for k, v in other["counts"].items():
            self.counts[k] += v
        for k, v in other["reasons"].items():
            self.reasons[k] = self.reasons.get(k, 0) + v
        self.silent.extend(other["silent"][: max(0, 10 - len(self.silent))])

    def reasons_text(self):
        return "; ".join(f"{v} × {k!r}" for k, v in sorted(self.reasons.items(), key=lambda kv: -kv[1]))


# ---- crowd ----

def newcomers(k, seconds, event_line, request_line):
    """One process of raw newcomers: connect, write 0-300 us later, read to the end."""
    rng = random.Random(k)
    kinds = ("handled", "refused", "silent")
    tallies = {"event": Tally(kinds), "request": Tally(kinds)}
    deadline = now() + seconds
    n = 0
    while now() < deadline:
        kind = "request" if n % 2 else "event"
        n += 1
        tally = tallies[kind]
        try:
            s = connect()
        except OSError as e:
            tally.add("silent", detail=f"connect failed: {e}")
            continue
        until = time.perf_counter() + rng.uniform(0, 300e-6)
        while time.perf_counter() < until:
            pass
        error = None
        try:
            s.sendall(request_line if kind == "request" else event_line)
        except OSError as e:
            error = e
        data, ended = read_to_end(s, 60)
        s.close()
        what, said = reply_of(data)
        if what == "refused":
            tally.add("refused", reason=said)
        elif kind == "request" and what == "decision" and said == "allow":
            tally.add("handled")
        elif kind == "event" and error is None and ended and not data:
            tally.add("handled")
        else:
            tally.add("silent", detail=f"{kind}: write {'failed: ' + str(error) if error else 'whole'}, "
                                       f"{'ended' if ended else 'no end in 60 s'}, got {data[:120]!r}")
    return {kind: {"counts": t.counts, "reasons": t.reasons, "silent": t.silent} for kind, t in tallies.items()}


def still_waiting(holders):
    """Holders that the server has not answered, refused or ended."""
    poller = select.poll()
    for s in holders:
        poller.register(s.fileno(), select.POLLIN | select.POLLHUP | select.POLLERR)
    woke = {fd for fd, _ in poller.poll(0)}
    gone = [s for s in holders if s.fileno() in woke]

    def got(s):
        try:
            return s.recv(4096, socket.MSG_DONTWAIT)
        except OSError as e:
            return repr(e).encode()
    return len(holders) - len(gone), [got(s) for s in gone[:5]]


def crowd(args, app, hook):
    bound = connection_bound(app.pid)
    count = max(0, bound - args.spare)
    hold_event = wire_event(hook, payload("PermissionRequest", "hold", tool_name="Bash",
                                          tool_input={"command": "make hold"}), request=True)
    fds_before = app.fds()
    holders = []
    t0 = now()
    for i in range(count):
        s = connect()
        s.sendall(wire_line(hold_event, session_id=f"hold-{i:04d}"))
        holders.append(s)
    sent_in = now() - t0
    settled_in = settle(app)
    waiting, early = still_waiting(holders)
    print(f"connection bound {bound}; {count} requests held (sent in {sent_in:.1f} s, the application settled "
          f"{settled_in:.0f} s later); still waiting {waiting}; the application's descriptors {fds_before} -> "
          f"{app.fds()}; resident {mb(app.rss_kb())}", flush=True)
    for got in early:
        print(f"  a held request ended early, with {got[:200]!r}")

    event_line = wire_line(wire_event(hook, payload("PreToolUse", "raw", tool_name="Bash",
                                                    tool_input={"command": "ls"})))
    request_line = wire_line(wire_event(hook, allowed("raw", 0), request=True))
    runs = Tally(("answered", "refused", "silent"))
    durations = []
    deadline = now() + args.seconds

    def hook_loop(k):
        n = 0
        while now() < deadline:
            data = allowed(f"run-{k}", f"{k}-{n}")
            n += 1
            started = now()
            try:
                r = subprocess.run([hook, "claude-code"], input=data, capture_output=True, timeout=120)
            except subprocess.TimeoutExpired:
                runs.add("silent", detail="no end within 120 s")
                continue
            durations.append(now() - started)
            out, err = r.stdout.decode(errors="replace"), r.stderr.decode(errors="replace")
            if '"allow"' in out:
                runs.add("answered")
            elif err.startswith(REFUSAL):
                runs.add("refused", reason=err[len(REFUSAL):].strip())
            else:
                runs.add("silent", detail=f"status {r.returncode}, {now() - started:.3f} s, "
                                          f"stdout {out[:120]!r}, stderr {err[:200]!r}")

    context = multiprocessing.get_context("fork")
    with concurrent.futures.ProcessPoolExecutor(args.raw_loops, mp_context=context) as pool:
        raw = [pool.submit(newcomers, k, args.seconds, event_line, request_line) for k in range(args.raw_loops)]
        loops = [threading.Thread(target=hook_loop, args=(k,)) for k in range(args.hook_loops)]
        for t in loops:
            t.start()
        for t in loops:
            t.join()
        results = [f.result() for f in raw]
    waiting_after, early = still_waiting(holders)

    total = sum(runs.counts.values())
    print(f"{args.hook_loops} loops of hook runs for {args.seconds:.0f} s: {total} runs; answered "
          f"{runs.counts['answered']}, said why {runs.counts['refused']}, ended with nothing "
          f"{runs.counts['silent']}; a run took {1000 * statistics.median(durations or [0]):.0f} ms "
          f"(median), {1000 * max(durations or [0]):.0f} ms at most")
    if runs.reasons:
        print(f"  reasons: {runs.reasons_text()}")
    for detail in runs.silent:
        print(f"  ended with nothing: {detail}")
    for kind in ("event", "request"):
        tally = Tally(("handled", "refused", "silent"))
        for result in results:
            tally.merge(result[kind])
        print(f"{args.raw_loops} loops of raw newcomers, {kind}s: {sum(tally.counts.values())}; handled "
              f"{tally.counts['handled']}, turned away with a reason {tally.counts['refused']}, ended silently "
              f"{tally.counts['silent']}")
        if tally.reasons:
            print(f"  reasons: {tally.reasons_text()}")
        for detail in tally.silent:
            print(f"  silent: {detail}")
    print(f"held requests still waiting at the end: {waiting_after} of {count}; resident {mb(app.rss_kb())}")
    for got in early:
        print(f"  a held request ended, with {got[:200]!r}")
    for s in holders:
        s.close()


# ---- flood ----

def flood(args, app, hook):
    settle(app)
    request_line = wire_line(wire_event(hook, allowed("honest", 0), request=True))
    rest = app.rss_kb()
    reset_peak(app.pid)
    sampler = Sampler(app.pid)
    honest = []  # (started, wait or None, outcome)
    stop_honest = threading.Event()

    def honest_client():
        while not stop_honest.is_set():
            started = now()
            try:
                s = connect(60)
                s.sendall(request_line)
                data, _ = read_to_end(s, 60)
                s.close()
                what, said = reply_of(data)
            except OSError as e:
                what, said = "error", str(e)
            waited = now() - started
            outcome = "answered" if what == "decision" and said == "allow" else \
                f"refused: {said}" if what == "refused" else f"nothing ({said})" if what == "error" else "nothing"
            honest.append((started, waited, outcome))
            stop_honest.wait(max(0.0, 0.1 - waited))

    unit = args.text.encode() + b"\n"
    chunk = memoryview(unit * ((1 << 20) // len(unit)))
    total = args.megabytes << 20
    honest_thread = threading.Thread(target=honest_client, daemon=True)
    honest_thread.start()
    time.sleep(1)
    s = connect()
    s.settimeout(None)
    sent, error = 0, None
    started = now()
    try:
        while sent < total:
            sent += s.send(chunk[: min(len(chunk), total - sent)])
        s.shutdown(socket.SHUT_WR)
    except OSError as e:
        error = e
    written = now()
    data, ended = read_to_end(s, 600)
    s.close()
    ended_at = now()
    what, said = reply_of(data)
    time.sleep(10)
    stop_honest.set()
    honest_thread.join()

    during = [h for h in honest if started <= h[0] <= ended_at]
    waits = [h[1] for h in during if h[2] == "answered"]
    outcomes = {}
    for h in during:
        outcomes[h[2]] = outcomes.get(h[2], 0) + 1
    after_waits = [h[1] for h in honest if h[0] > ended_at and h[2] == "answered"]
    name = repr(args.text + "\n")
    print(f"{args.megabytes} MB of {name}: {sent >> 20} MB written in {written - started:.1f} s"
          f"{' (' + str(error) + ')' if error else ''}; the application closed it {ended_at - written:.1f} s later"
          f"{'' if ended else ' (not within 600 s)'}" + (f", saying {said!r}" if what == "refused" else ""))
    print(f"  honest requests during the flood: {len(during)}; " +
          ", ".join(f"{k} {v}" for k, v in sorted(outcomes.items())) +
          (f"; wait median {1000 * statistics.median(waits):.0f} ms, worst {1000 * max(waits):.0f} ms"
           if waits else "") +
          (f"; in the 10 s after it, worst {1000 * max(after_waits):.0f} ms" if after_waits else ""))
    rows = [("rest", rest)]
    for mark in sorted({10, 30, args.after}):
        if mark > args.after:
            continue
        time.sleep(max(0.0, ended_at + mark - now()))
        rows.append((f"+{mark:.0f} s", app.rss_kb()))
    sampler.close()
    peak_rss, peak_hwm = sampler.peak()
    print(f"  resident: rest {mb(rest)}, peak {mb(peak_hwm)} (VmHWM; sampled VmRSS {mb(peak_rss)}); after the "
          f"flood ended: " + ", ".join(f"{label} {mb(kb)}" for label, kb in rows[1:]) +
          f" ({(rows[-1][1] - rest) / 1024:+.0f} MB against rest)", flush=True)


# ---- large ----

def large(args, app, hook):
    size = args.megabytes << 20
    cases = [
        ("command", "PreToolUse", "big-command",
         lambda: payload("PreToolUse", "big-command", tool_name="Bash", tool_input={"command": "x" * size})),
        ("prompt", "UserPromptSubmit", "big-prompt",
         lambda: payload("UserPromptSubmit", "big-prompt", prompt="x" * size)),
        ("its session's end", "SessionEnd", "big-prompt", lambda: payload("SessionEnd", "big-prompt")),
    ]
    for label, _, _, make in cases:
        settle(app)
        data = make()
        before = app.rss_kb()
        reset_peak(app.pid)
        sampler = Sampler(app.pid)
        started = now()
        r = subprocess.run([hook, "claude-code"], input=data, capture_output=True, timeout=600)
        took = now() - started
        del data
        err = r.stderr.decode(errors="replace").strip()
        marks = []
        for mark in sorted({10, 30, args.after}):
            if mark > args.after:
                continue
            time.sleep(max(0.0, started + took + mark - now()))
            marks.append((mark, app.rss_kb()))
        sampler.close()
        peak_rss, peak_hwm = sampler.peak()
        size_text = f"a {args.megabytes} MB {label}" if label != "its session's end" else "the prompt's session end"
        print(f"{size_text}: the hook took {took:.1f} s{', and said ' + repr(err) if err else ''}; resident before "
              f"{mb(before)}, peak {mb(peak_hwm)} (sampled {mb(peak_rss)}), after: " +
              ", ".join(f"+{m:.0f} s {mb(kb)}" for m, kb in marks) +
              f" ({(marks[-1][1] - before) / 1024:+.0f} MB against before)", flush=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("mode", choices=["crowd", "flood", "large"])
    parser.add_argument("hook")
    parser.add_argument("pid", type=int)
    parser.add_argument("--seconds", type=float, default=30)
    parser.add_argument("--hook-loops", type=int, default=8)
    parser.add_argument("--raw-loops", type=int, default=4)
    parser.add_argument("--spare", type=int, default=4, help="slots of the connection bound left free")
    parser.add_argument("--megabytes", type=int, default=64)
    parser.add_argument("--text", default="", help="flood: each line's text before its line feed")
    parser.add_argument("--after", type=float, default=60, help="s after the flood or the line to measure")
    args = parser.parse_args()
    app = App(args.pid, None)
    {"crowd": crowd, "flood": flood, "large": large}[args.mode](args, app, args.hook)
    return 0


if __name__ == "__main__":
    sys.exit(main())
