#!/usr/bin/env python3
"""Stand-in for Vesh Agent's service and for the authentication service.

Test and development equipment, not part of the product. It listens on
127.0.0.1 only, prints the port it bound on its first line of output, checks
the headers and bodies the client must send, logs every request, and can be
told per endpoint what to answer next.

    standin.py [--port N] [--auth-key KEY] [--exit-on-stdin-eof]

Endpoints: GET /v1/account, POST /v1/billing/checkout, POST /v1/billing/portal,
POST /v1/speak, POST /auth/v1/token?grant_type=refresh_token|pkce,
POST /auth/v1/logout, GET /auth/v1/authorize, GET /auth/done,
GET /releases/latest.

Control endpoints (not logged):
    POST /_standin/script   {"endpoint": "/v1/speak", "answers": [ANSWER, ...]}
    GET  /_standin/log      every request so far, oldest first
    POST /_standin/session  {"expires_at": N}  -> a session the service accepts
    POST /_standin/release  {"name": "x"}      -> lets held answers go

An ANSWER is {"status": 200, "json": VALUE} or {"status": 500, "text": "..."} or
{"status": 200, "bytes": N}, with optional "delay_ms": N, "hold": NAME (wait
until released) and "close": true (drop the connection without answering).
An answer with none of "status", "json", "text", "bytes" or "close" waits as
told and then gives the built-in answer.
The string "@mp3" anywhere inside "json" becomes the Base64 of the sample MP3.
Scripted answers are used in order, before the built-in behaviour; a request
that breaks the checks gets 400 and leaves the script alone.
"""

import argparse
import base64
import collections
import hashlib
import json
import os
import secrets
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

USER_AGENT = "VeshAgent/0.1.0"
HOLD_LIMIT_S = 60
MP3 = open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "speech.mp3"), "rb").read()
MP3_B64 = base64.b64encode(MP3).decode()

SPEAK_KEYS = ["kind", "agent", "name", "text", "final_message", "digest", "error", "voice"]
DIGEST_KEYS = ["prompt", "files_changed", "commands", "failures", "tool_calls", "final_reply"]
PERIOD_END = "2030-01-01T00:00:00Z"
BROWSER_PAGES = ("/auth/v1/authorize", "/auth/done", "/releases/latest")


def b64url(data):
    return base64.urlsafe_b64encode(data).rstrip(b"=").decode()


def fill_mp3(value):
    if value == "@mp3":
        return MP3_B64
    if isinstance(value, list):
        return [fill_mp3(v) for v in value]
    if isinstance(value, dict):
        return {k: fill_mp3(v) for k, v in value.items()}
    return value


class State:
    def __init__(self, auth_key):
        self.auth_key = auth_key
        self.lock = threading.Lock()
        self.log = []
        self.scripts = collections.defaultdict(collections.deque)
        self.holds = collections.defaultdict(threading.Event)
        self.access = {}  # access token -> refresh token
        self.refresh = {}  # refresh token -> access token
        self.codes = {}  # authorization code -> challenge
        self.credits_total = 100
        self.credits_remaining = 100

    def issue(self, expires_at=None):
        access, refresh = "at-" + secrets.token_hex(8), "rt-" + secrets.token_hex(8)
        with self.lock:
            self.access[access] = refresh
            self.refresh[refresh] = access
        now = int(time.time())
        return {
            "access_token": access,
            "token_type": "bearer",
            "expires_in": 3600,
            "expires_at": expires_at if expires_at is not None else now + 3600,
            "refresh_token": refresh,
            "user": {"email": "dev@example.com"},
        }

    def next_script(self, keys):
        with self.lock:
            for key in keys:
                queue = self.scripts.get(key)
                if queue:
                    return queue.popleft()
        return None


def problems_of(handler, path, query, body_text, body):
    """What the request breaks of the client's rules; empty when it is fine."""
    h = handler.headers
    found = []
    # Pages a browser opens carry the browser's own user agent.
    if path not in BROWSER_PAGES and h.get("User-Agent") != USER_AGENT:
        found.append("user agent %r" % h.get("User-Agent"))
    if h.get("Transfer-Encoding"):
        found.append("chunked body")
    method = handler.command
    auth = h.get("Authorization")
    bearer = auth[len("Bearer "):] if auth and auth.startswith("Bearer ") and len(auth) > 7 else None
    json_body = h.get("Content-Type") == "application/json"

    def want(m):
        if method != m:
            found.append("method %s, expected %s" % (method, m))

    def want_json_body():
        if not json_body:
            found.append("content type %r" % h.get("Content-Type"))
        if body is None:
            found.append("body is not JSON")

    if path.startswith("/v1/"):
        if not bearer:
            found.append("no bearer token")
        if "apikey" in h:
            found.append("apikey sent to the product's service")
        if path == "/v1/account":
            want("GET")
            if body_text:
                found.append("body on GET")
        elif path in ("/v1/billing/checkout", "/v1/billing/portal", "/v1/speak"):
            want("POST")
            want_json_body()
        if path == "/v1/billing/checkout" and body is not None:
            if not (isinstance(body, dict) and list(body) == ["plan"] and isinstance(body["plan"], str)):
                found.append("checkout body must be {\"plan\": text}")
        if path == "/v1/billing/portal" and body is not None and body != {}:
            found.append("portal body must be {}")
        if path == "/v1/speak" and body is not None:
            found.extend(speak_problems(body))
    elif path.startswith("/auth/v1/") and path != "/auth/v1/authorize":
        want("POST")
        if h.get("apikey") != handler.server.state.auth_key:
            found.append("apikey %r" % h.get("apikey"))
        if path == "/auth/v1/token":
            if auth:
                found.append("authorization sent to the token endpoint")
            want_json_body()
            grant = query.get("grant_type")
            expected = {"refresh_token": ["refresh_token"], "pkce": ["auth_code", "code_verifier"]}.get(grant)
            if expected is None:
                found.append("grant type %r" % grant)
            elif body is not None and not (
                isinstance(body, dict) and list(body) == expected and all(isinstance(v, str) for v in body.values())
            ):
                found.append("token body must hold %s as text, in that order" % ", ".join(expected))
        elif path == "/auth/v1/logout":
            if not bearer:
                found.append("no bearer token")
            if body_text:
                found.append("body on logout")
    return found


def speak_problems(body):
    if not isinstance(body, dict):
        return ["speak body is not an object"]
    found = []
    keys = list(body)
    if keys[:3] != SPEAK_KEYS[:3]:
        found.append("speak body must start with kind, agent, name")
    unknown = [k for k in keys if k not in SPEAK_KEYS]
    if unknown:
        found.append("unknown speak keys %s" % unknown)
    elif keys != sorted(keys, key=SPEAK_KEYS.index):
        found.append("speak keys out of order")
    if body.get("kind") not in ("approval", "summary", "stop_failure"):
        found.append("kind %r" % body.get("kind"))
    for k in ("agent", "name", "text", "final_message", "error", "voice"):
        if k in body and not isinstance(body[k], str):
            found.append("%s is not text" % k)
    if "digest" in body:
        d = body["digest"]
        if not (isinstance(d, dict) and list(d) == DIGEST_KEYS):
            found.append("digest keys must be %s" % ", ".join(DIGEST_KEYS))
    return found


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "standin"

    def log_message(self, *args):
        pass

    def do_GET(self):
        self.handle_request()

    def do_POST(self):
        self.handle_request()

    def do_PUT(self):
        self.handle_request()

    def do_DELETE(self):
        self.handle_request()

    # ---- plumbing

    def read_body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length > 0 else b""

    def send(self, status, body=b"", content_type="application/json", extra=()):
        self.send_response(status)
        for name, value in extra:
            self.send_header(name, value)
        if status != 204:
            self.send_header("Content-Type", content_type)
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
        return status

    def send_json(self, status, value):
        return self.send(status, json.dumps(value).encode())

    # ---- dispatch

    def handle_request(self):
        state = self.server.state
        url = urllib.parse.urlsplit(self.path)
        path, query = url.path, dict(urllib.parse.parse_qsl(url.query, keep_blank_values=True))
        raw = self.read_body()
        text = raw.decode("utf-8", "replace")
        try:
            body = json.loads(text) if raw else None
        except ValueError:
            body = None

        if path.startswith("/_standin/"):
            self.control(path, body)
            return

        entry = {
            "method": self.command,
            "path": path,
            "target": self.path,
            "query": query,
            "headers": {k.lower(): v for k, v in self.headers.items()},
            "body": text,
            "json": body,
        }
        problems = problems_of(self, path, query, text, body)
        entry["problems"] = problems
        with state.lock:
            state.log.append(entry)

        if problems:
            entry["status"] = self.send_json(400, {"error": "stand-in: " + "; ".join(problems)})
            return
        answer = state.next_script([self.path, path])
        if answer is not None:
            entry["status"] = self.scripted(answer, path, query, body)
        else:
            entry["status"] = self.builtin(path, query, body)

    def scripted(self, answer, path, query, body):
        state = self.server.state
        if "hold" in answer:
            state.holds[answer["hold"]].wait(HOLD_LIMIT_S)
        if answer.get("delay_ms"):
            time.sleep(answer["delay_ms"] / 1000)
        if answer.get("close"):
            self.close_connection = True
            return 0
        if not any(k in answer for k in ("status", "json", "text", "bytes")):
            return self.builtin(path, query, body)
        status = answer.get("status", 200)
        if "json" in answer:
            return self.send_json(status, fill_mp3(answer["json"]))
        if "bytes" in answer:
            return self.send(status, b"x" * answer["bytes"], "text/plain")
        return self.send(status, answer.get("text", "").encode(), "text/plain")

    def control(self, path, body):
        state = self.server.state
        body = body or {}
        if path == "/_standin/script":
            with state.lock:
                state.scripts[body["endpoint"]].extend(body["answers"])
            self.send_json(200, {})
        elif path == "/_standin/log":
            with state.lock:
                self.send_json(200, state.log)
        elif path == "/_standin/session":
            tokens = state.issue(body.get("expires_at"))
            self.send_json(200, {k: tokens[k] for k in ("access_token", "refresh_token", "expires_at")})
        elif path == "/_standin/release":
            state.holds[body["name"]].set()
            self.send_json(200, {})
        else:
            self.send_json(404, {"error": "no such control"})

    # ---- the built-in service

    def base(self):
        return "http://127.0.0.1:%d" % self.server.server_address[1]

    def bearer_known(self):
        auth = self.headers.get("Authorization", "")
        with self.server.state.lock:
            return auth[len("Bearer "):] in self.server.state.access

    def builtin(self, path, query, body):
        state = self.server.state
        if path.startswith("/v1/") and not self.bearer_known():
            return self.send_json(401, {"error": "invalid token"})
        if path == "/v1/account":
            with state.lock:
                total, remaining = state.credits_total, state.credits_remaining
            return self.send_json(200, {
                "email": "dev@example.com",
                "name": "Dev",
                "subscription": {
                    "status": "active", "active": True, "plan_id": "monthly", "plan_name": "Monthly",
                    "credits_total": total, "credits_used": total - remaining, "credits_remaining": remaining,
                    "period_end": PERIOD_END, "renews_at": PERIOD_END, "cancel_at_period_end": False,
                },
            })
        if path == "/v1/billing/checkout":
            return self.send_json(200, {"url": self.base() + "/billing/checkout?plan=" + urllib.parse.quote(body["plan"])})
        if path == "/v1/billing/portal":
            return self.send_json(200, {"url": self.base() + "/billing/portal"})
        if path == "/v1/speak":
            return self.speak(body)
        if path == "/auth/v1/token":
            return self.token(query.get("grant_type"), body)
        if path == "/auth/v1/logout":
            auth = self.headers.get("Authorization", "")[len("Bearer "):]
            with state.lock:
                refresh = state.access.pop(auth, None)
                state.refresh.pop(refresh, None)
            return self.send(204)
        if path == "/auth/v1/authorize":
            return self.authorize(query)
        if path == "/auth/done":
            link = "veshagent://auth?" + urllib.parse.urlencode(query)
            page = ('<!doctype html><title>Vesh Agent</title><meta http-equiv="refresh" content="0;url=%s">'
                    '<p><a href="%s">Back to Vesh Agent</a></p>') % (link, link)
            return self.send(200, page.encode(), "text/html; charset=utf-8")
        if path == "/releases/latest":
            return self.send_json(200, {
                "version": "0.1.0", "build": 1, "url": self.base() + "/download",
                "highlights": [{"title": "Stand-in", "detail": "A release served by the stand-in."}],
            })
        return self.send_json(404, {"error": "not found"})

    def speak(self, body):
        state = self.server.state
        with state.lock:
            if state.credits_remaining <= 0:
                return self.send_json(402, {"error": "credits_exhausted", "period_end": PERIOD_END})
            state.credits_remaining -= 1
            remaining, total = state.credits_remaining, state.credits_total
        agent, name = body["agent"], body["name"]
        if "text" in body:
            line = body["text"]
        elif body["kind"] == "stop_failure":
            line = "%s stopped in %s." % (agent, name)
        else:
            line = "%s finished in %s." % (agent, name)
        return self.send_json(200, {
            "text": line, "audio_base64": MP3_B64,
            "credits_remaining": remaining, "credits_total": total, "period_end": PERIOD_END,
        })

    def token(self, grant, body):
        state = self.server.state
        if grant == "refresh_token":
            with state.lock:
                old_access = state.refresh.pop(body["refresh_token"], None)
                state.access.pop(old_access, None)
            if old_access is None:
                return self.send_json(400, {"error": "invalid_grant", "error_description": "Invalid Refresh Token"})
            return self.send_json(200, state.issue())
        with state.lock:
            challenge = state.codes.pop(body["auth_code"], None)
        if challenge is None:
            return self.send_json(400, {"error": "invalid_grant", "error_description": "Unknown authorization code"})
        if b64url(hashlib.sha256(body["code_verifier"].encode()).digest()) != challenge:
            return self.send_json(400, {"error": "invalid_grant", "error_description": "Code verifier does not match"})
        return self.send_json(200, state.issue())

    def authorize(self, query):
        missing = [k for k in ("provider", "redirect_to", "code_challenge") if not query.get(k)]
        if missing or query.get("code_challenge_method") != "s256":
            return self.send_json(400, {"error": "bad authorize request"})
        code = secrets.token_hex(12)
        with self.server.state.lock:
            self.server.state.codes[code] = query["code_challenge"]
        location = query["redirect_to"] + "?" + urllib.parse.urlencode({"code": code})
        return self.send(302, location.encode(), "text/plain", [("Location", location)])


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--auth-key", default="standin-public-key")
    parser.add_argument("--exit-on-stdin-eof", action="store_true",
                        help="stop when standard input closes, so a test that dies takes the server with it")
    args = parser.parse_args()

    server = ThreadingHTTPServer(("127.0.0.1", args.port), Handler)
    server.daemon_threads = True
    server.state = State(args.auth_key)
    sys.stdout.write("%d\n" % server.server_address[1])
    sys.stdout.flush()

    if args.exit_on_stdin_eof:
        def watch():
            while sys.stdin.buffer.read(4096):
                pass
            os._exit(0)
        threading.Thread(target=watch, daemon=True).start()
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
