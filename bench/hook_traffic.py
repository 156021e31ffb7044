#!/usr/bin/python3
"""Agent traffic through the real hook program, and the application's figures.

    hook_traffic.py day   HOOK PID LOG [--sessions N] [--senders N] [--sample S] [--limit S]
    hook_traffic.py burst HOOK PID LOG [--events N] [--senders N] [--big N]

Runs inside a private desktop (tests/app/desktop.sh --x11 --wm) beside a
running application PID whose standard error goes to LOG; the hook finds the
application's socket the same way there. Permission requests are answered
with the application's hot key (Ctrl+Alt+Y through xdotool), ended by their
session's end, or withdrawn (the hook is stopped, as when the user answers in
the terminal). The key answers the first request in the session list, which
is the newest: while requests come about as often as the presses (one every
0.25 s), an older one can sit out the 30 s given to it and is counted as
"left waiting"; the hook would have gone on waiting for the user.

day: a compressed working day. SENDERS agents work through N session ids one
after another: Claude Code sessions start, take a few turns of a prompt and
tool events, now and then ask for permission, and end; one in twenty is a
Codex session, whose hooks carry no start or end. Prints a row every S
seconds: threads (/proc/PID/task), descriptors (/proc/PID/fd), resident
memory, the log's size, and what was sent so far. Sending stops after
--limit seconds (600) at the latest, then two rows at rest.

burst: resident memory before a burst, at its peak and 30 s after. BIG
permission requests with a 1 MB command are held while SENDERS send EVENTS
events of short sessions (start, tools, end); then the big requests are
answered with the hot key and their sessions end.
"""

import argparse
import json
import os
import random
import signal
import subprocess
import sys
import threading
import time


def now():
    return time.monotonic()


class App:
    """The application process's figures from /proc."""

    def __init__(self, pid, log):
        self.pid = pid
        self.log = log

    def alive(self):
        return os.path.exists(f"/proc/{self.pid}")

    def threads(self):
        return len(os.listdir(f"/proc/{self.pid}/task"))

    def fds(self):
        return len(os.listdir(f"/proc/{self.pid}/fd"))

    def rss_kb(self):
        with open(f"/proc/{self.pid}/status") as status:
            for line in status:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
        return 0

    def heaps(self):
        """glibc's thread arenas: each is a 64 MB aligned reservation."""
        count = 0
        with open(f"/proc/{self.pid}/maps") as maps:
            for line in maps:
                fields = line.split()
                start, end = (int(x, 16) for x in fields[0].split("-"))
                if len(fields) == 5 and start % (64 << 20) == 0 and "rw-p" in fields[1]:
                    count += 1
        return count

    def log_size(self):
        try:
            with open(self.log, "rb") as f:
                data = f.read()
            return len(data), data.count(b"\n"), data.count(b"account state:")
        except OSError:
            return 0, 0, 0


class Stopped(Exception):
    """Sending has stopped: the session is left where it is."""


class Hooks:
    """Runs the hook program and keeps count."""

    def __init__(self, hook, home):
        self.hook = hook
        self.home = home
        self.lock = threading.Lock()
        self.closed = threading.Event()  # set: no hook runs from then on
        self.live = set()  # requests not settled yet
        self.runs = 0
        self.failed = 0
        self.requests = []  # (process, fate, session)
        self.outcomes = {"allowed": 0, "no decision": 0, "withdrawn": 0, "left waiting": 0}

    def payload(self, event, session, **fields):
        body = {"hook_event_name": event, "session_id": session, "cwd": f"{self.home}/work/{session[-3:]}"}
        body.update(fields)
        return json.dumps(body).encode()

    def send(self, agent, data):
        if self.closed.is_set():
            raise Stopped()
        try:
            result = subprocess.run([self.hook, agent], input=data, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL, timeout=60)
            ok = result.returncode == 0
        except subprocess.TimeoutExpired:
            ok = False
        with self.lock:
            self.runs += 1
            if not ok:
                self.failed += 1

    def request(self, agent, data):
        if self.closed.is_set():
            raise Stopped()
        process = subprocess.Popen([self.hook, agent], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                   stderr=subprocess.DEVNULL)
        threading.Thread(target=self._feed, args=(process, data), daemon=True).start()
        with self.lock:
            self.runs += 1
            self.live.add(process)
        return process

    @staticmethod
    def _feed(process, data):
        try:
            process.stdin.write(data)
            process.stdin.close()
        except OSError:
            pass

    def settle(self, process, fate, wait=30):
        """Waits for the hook's answer (or stops it) and notes the outcome."""
        if fate == "withdrawn":
            process.send_signal(signal.SIGTERM)
        try:
            process.wait(timeout=wait)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
            outcome = "left waiting"
        else:
            out = process.stdout.read()  # a line at most
            if fate == "withdrawn":
                outcome = "withdrawn"
            elif b'"allow"' in out:
                outcome = "allowed"
            else:
                outcome = "no decision"
        process.stdout.close()
        with self.lock:
            self.outcomes[outcome] += 1
            self.live.discard(process)

    def withdraw_all(self):
        """Withdraws the requests whose senders stopped before settling them."""
        with self.lock:
            left = list(self.live)
        for process in left:
            self.settle(process, "withdrawn")


class Keys:
    """Presses the allow hot key while requests wait for it."""

    def __init__(self):
        self.waiting = 0
        self.presses = 0
        self.lock = threading.Lock()
        self.stop = threading.Event()
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def add(self, n):
        with self.lock:
            self.waiting += n

    def run(self):
        while not self.stop.wait(0.25):
            with self.lock:
                waiting = self.waiting
            if waiting > 0:
                subprocess.run(["xdotool", "key", "ctrl+alt+y"], stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
                self.presses += 1


def command(rng, n):
    return " ".join(rng.choice(["make", "npm test", "git status", "ls -la", "cargo build", "pytest -x"])
                    for _ in range(n))


def day(args, app, hooks):
    keys = Keys()
    rng_all = random.Random(1)
    plan = list(range(args.sessions))
    next_index = [0]
    index_lock = threading.Lock()
    sessions_done = [0]

    def one_session(rng, n):
        codex = n % 20 == 19
        agent = "codex" if codex else "claude-code"
        session = f"day-{n:05d}"
        if not codex:
            hooks.send(agent, hooks.payload("SessionStart", session))
        ended = False
        for turn in range(rng.randint(1, 3)):
            hooks.send(agent, hooks.payload("UserPromptSubmit", session,
                                            prompt="please " + command(rng, rng.randint(2, 40))))
            for _ in range(rng.randint(1, 4)):
                hooks.send(agent, hooks.payload("PreToolUse", session, tool_name="Bash",
                                                tool_input={"command": command(rng, rng.randint(1, 8))}))
            if n % 8 == 3 and turn == 0:
                fate = ["answered", "ended", "withdrawn"][(n // 8) % 3]
                if codex:
                    fate = "answered" if fate == "ended" else fate
                size = 200_000 if n % 97 == 3 else rng.randint(10, 400)
                process = hooks.request(agent, hooks.payload("PermissionRequest", session, tool_name="Bash",
                                                             tool_input={"command": "x" * size}))
                time.sleep(0.3)
                if fate == "answered":
                    keys.add(1)
                    hooks.settle(process, fate)
                    keys.add(-1)
                elif fate == "ended":
                    hooks.send(agent, hooks.payload("SessionEnd", session))
                    ended = True
                    hooks.settle(process, fate)
                    break
                else:
                    hooks.settle(process, fate)
            hooks.send(agent, hooks.payload("Stop", session, last_assistant_message="done: " + command(rng, 3)))
        if not codex and not ended:
            hooks.send(agent, hooks.payload("SessionEnd", session))

    def sender(seed):
        rng = random.Random(seed)
        while True:
            with index_lock:
                if next_index[0] >= len(plan):
                    return
                n = plan[next_index[0]]
                next_index[0] += 1
            try:
                one_session(rng, n)
            except Stopped:
                return
            with index_lock:
                sessions_done[0] += 1

    start = now()
    workers = [threading.Thread(target=sender, args=(rng_all.random(),), daemon=True) for _ in range(args.senders)]
    for w in workers:
        w.start()

    print("   time  sessions  hook runs  threads  fds  heaps  resident  log bytes  log lines  account lines")
    rows = []

    def row(label):
        size, lines, account = app.log_size()
        values = (label, sessions_done[0], hooks.runs, app.threads(), app.fds(), app.heaps(), app.rss_kb() / 1024,
                  size, lines, account)
        rows.append(values)
        print("%7s  %8d  %9d  %7d  %3d  %5d  %5.0f MB  %9d  %9d  %13d" % values, flush=True)

    row("0 s")
    deadline = start + args.limit
    while any(w.is_alive() for w in workers) and now() < deadline and app.alive():
        time.sleep(max(0.0, min(args.sample, deadline - now())))
        if app.alive():
            row(f"{now() - start:.0f} s")
    stopped_early = any(w.is_alive() for w in workers)
    # Sending stops at the limit: a session part-way is left there, a request
    # its sender no longer settles is withdrawn, and the rows at rest wait
    # until no hook runs any more.
    hooks.closed.set()
    for w in workers:
        w.join()
    hooks.withdraw_all()
    if stopped_early and app.alive():
        row("stopped")
    # Then at rest: what the day left behind.
    for label, pause in (("+10 s", 10), ("+30 s", 20)):
        time.sleep(pause)
        if app.alive():
            row(label)
    keys.stop.set()
    print(f"sessions {sessions_done[0]} of {args.sessions}{' (stopped at the time limit)' if stopped_early else ''};"
          f" hook runs {hooks.runs}, failed {hooks.failed}; requests: " +
          ", ".join(f"{k} {v}" for k, v in hooks.outcomes.items()) + f"; key presses {keys.presses}")
    kinds = {}
    try:
        with open(app.log, errors="replace") as log:
            for line in log:
                kind = " ".join(line.split()[:3])
                kinds[kind] = kinds.get(kind, 0) + 1
    except OSError:
        pass
    print("the log's lines by their first words: " +
          "; ".join(f"{k!r} {v}" for k, v in sorted(kinds.items(), key=lambda kv: -kv[1])[:6]))
    first, last = rows[0], rows[-1]
    print(f"growth over the day: threads {last[3] - first[3]:+d}, descriptors {last[4] - first[4]:+d}, "
          f"resident {last[6] - first[6]:+.0f} MB, log {last[7] - first[7]} bytes in {last[8] - first[8]} lines "
          f"({last[9] - first[9]} of them account state)")


def burst(args, app, hooks):
    keys = Keys()
    peak = [app.rss_kb()]
    peak_threads = [app.threads()]
    stop = threading.Event()

    def sampler():
        while not stop.wait(0.05) and app.alive():
            peak[0] = max(peak[0], app.rss_kb())
            peak_threads[0] = max(peak_threads[0], app.threads())

    # A first card, session and end warm up what is built once (the card's
    # scene, glyphs, caches): that is no burst's leftover.
    warm = hooks.request("claude-code", hooks.payload("PermissionRequest", "warm", tool_name="Bash",
                                                      tool_input={"command": "echo " + "x" * (1 << 20)}))
    time.sleep(2)
    keys.add(1)
    hooks.settle(warm, "answered")
    keys.add(-1)
    for event in ("SessionStart", "PreToolUse", "SessionEnd"):
        hooks.send("claude-code", hooks.payload(event, "warm-2", tool_name="Bash", tool_input={"command": "ls"}))
    hooks.send("claude-code", hooks.payload("SessionEnd", "warm"))
    time.sleep(10)
    hooks.outcomes = dict.fromkeys(hooks.outcomes, 0)
    hooks.runs = 0

    before = app.rss_kb()
    before_threads, before_heaps = app.threads(), app.heaps()
    threading.Thread(target=sampler, daemon=True).start()
    big = [hooks.request("claude-code", hooks.payload("PermissionRequest", f"big-{i}", tool_name="Bash",
                                                      tool_input={"command": "echo " + "x" * (1 << 20)}))
           for i in range(args.big)]
    # The keys answer only while the notch's card is open, as it is while
    # requests keep coming: they are pressed from the start of the burst.
    keys.add(len(big))
    time.sleep(2)
    per_sender = args.events // args.senders

    def sender(k):
        rng = random.Random(k)
        sent = 0
        n = 0
        while sent < per_sender:
            session = f"burst-{k}-{n}"
            n += 1
            hooks.send("claude-code", hooks.payload("SessionStart", session))
            for _ in range(3):
                hooks.send("claude-code", hooks.payload("PreToolUse", session, tool_name="Bash",
                                                        tool_input={"command": command(rng, 20)}))
            hooks.send("claude-code", hooks.payload("SessionEnd", session))
            sent += 5

    t0 = now()
    workers = [threading.Thread(target=sender, args=(k,)) for k in range(args.senders)]
    for w in workers:
        w.start()
    for w in workers:
        w.join()
    sent_in = now() - t0
    for process in big:
        hooks.settle(process, "answered")
    keys.add(-len(big))
    keys.stop.set()
    for i in range(args.big):
        hooks.send("claude-code", hooks.payload("SessionEnd", f"big-{i}"))
    burst_heaps = app.heaps()
    time.sleep(30)
    stop.set()
    after = app.rss_kb()
    print(f"{hooks.runs} hook runs from {args.senders} senders in {sent_in:.1f} s "
          f"({args.big} requests of 1 MB held meanwhile: " +
          ", ".join(f"{k} {v}" for k, v in hooks.outcomes.items() if v) + ")")
    print(f"threads: before {before_threads}, peak {peak_threads[0]}, after {app.threads()}; "
          f"arena heaps: before {before_heaps}, after the burst {burst_heaps}")
    print(f"resident: before {before / 1024:.0f} MB, peak {peak[0] / 1024:.0f} MB, "
          f"30 s after {after / 1024:.0f} MB ({100 * (after - before) / before:+.0f} % of before; target within 20 %)")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("mode", choices=["day", "burst"])
    parser.add_argument("hook")
    parser.add_argument("pid", type=int)
    parser.add_argument("log")
    parser.add_argument("--sessions", type=int, default=3000)
    parser.add_argument("--senders", type=int, default=8)
    parser.add_argument("--sample", type=float, default=15)
    parser.add_argument("--limit", type=float, default=600, help="seconds: the day stops sending by then")
    parser.add_argument("--events", type=int, default=3000)
    parser.add_argument("--big", type=int, default=5)
    args = parser.parse_args()
    app = App(args.pid, args.log)
    hooks = Hooks(args.hook, os.environ["HOME"])
    (day if args.mode == "day" else burst)(args, app, hooks)
    return 0


if __name__ == "__main__":
    sys.exit(main())
