"""A headless chromium driven over --remote-debugging-pipe with the DevTools
protocol, with nothing but Python's standard library: commands by session,
and every event of every session kept for the test to look at."""
import json
import os
import subprocess
import threading
import time

# Flags that keep a headless chromium from reaching for a network it does not
# have, which would hang it, and from keeping state between runs.
QUIET_FLAGS = [
    "--headless",
    "--disable-gpu",
    "--disable-quic",
    "--no-first-run",
    "--no-default-browser-check",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
    "--disable-extensions",
    "--mute-audio",
]


class ProtocolError(Exception):
    pass


class Browser:
    def __init__(self, profile, extra_flags=()):
        # chromium reads commands from descriptor 3 and writes to 4.
        to_browser_read, self._to_browser = os.pipe()
        self._from_browser, from_browser_write = os.pipe()

        def descriptors():
            # A descriptor already at its place keeps its close-on-exec flag.
            for descriptor, place in ((to_browser_read, 3), (from_browser_write, 4)):
                moved = os.dup(descriptor)
                os.dup2(moved, place)
                os.set_inheritable(place, True)

        flags = QUIET_FLAGS + ["--remote-debugging-pipe", f"--user-data-dir={profile}", *extra_flags]
        # Its sandbox refuses to run as root.
        if os.geteuid() == 0:
            flags.append("--no-sandbox")
        self.process = subprocess.Popen(["chromium", *flags, "about:blank"], preexec_fn=descriptors,
                                        close_fds=False, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=open("/tmp/chromium.log","w"))
        os.close(to_browser_read)
        os.close(from_browser_write)
        self._next_id = 0
        self._answers = {}
        self.events = []  # (session id, method, params), in arrival order
        self._changed = threading.Condition()
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def _read(self):
        pending = b""
        while True:
            try:
                piece = os.read(self._from_browser, 1 << 16)
            except OSError:
                piece = b""
            if not piece:
                with self._changed:
                    self._answers[None] = "closed"
                    self._changed.notify_all()
                return
            pending += piece
            while b"\0" in pending:
                message, pending = pending.split(b"\0", 1)
                parsed = json.loads(message)
                with self._changed:
                    if "id" in parsed:
                        self._answers[parsed["id"]] = parsed
                    else:
                        self.events.append((parsed.get("sessionId"), parsed["method"], parsed.get("params", {})))
                    self._changed.notify_all()

    def send(self, method, params=None, session=None, timeout=30):
        with self._changed:
            self._next_id += 1
            ident = self._next_id
        message = {"id": ident, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        os.write(self._to_browser, json.dumps(message).encode() + b"\0")
        deadline = time.monotonic() + timeout
        with self._changed:
            while ident not in self._answers:
                if None in self._answers:
                    raise ProtocolError(f"chromium closed during {method}")
                left = deadline - time.monotonic()
                if left <= 0:
                    raise ProtocolError(f"no answer to {method} in {timeout} s")
                self._changed.wait(left)
            answer = self._answers.pop(ident)
        if "error" in answer:
            raise ProtocolError(f"{method}: {answer['error']}")
        return answer.get("result", {})

    def wait_for_event(self, test, timeout=30, what="an event"):
        """The first event kept for which test(session, method, params) holds."""
        deadline = time.monotonic() + timeout
        with self._changed:
            while True:
                for event in self.events:
                    if test(*event):
                        return event
                left = deadline - time.monotonic()
                if left <= 0:
                    raise ProtocolError(f"no {what} in {timeout} s")
                self._changed.wait(left)

    def evaluate(self, session, expression, timeout=30):
        result = self.send("Runtime.evaluate", {"expression": expression, "returnByValue": True,
                                                "awaitPromise": True}, session, timeout)
        if "exceptionDetails" in result:
            raise ProtocolError(f"{expression}: {result['exceptionDetails']}")
        return result["result"].get("value")

    def wait_until(self, session, expression, timeout=30, what=None):
        deadline = time.monotonic() + timeout
        while True:
            value = self.evaluate(session, expression)
            if value:
                return value
            if time.monotonic() > deadline:
                raise ProtocolError(f"{what or expression} not true in {timeout} s")
            time.sleep(0.05)

    def close(self):
        try:
            self.send("Browser.close", timeout=5)
        except ProtocolError:
            pass
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        os.close(self._to_browser)
        os.close(self._from_browser)
