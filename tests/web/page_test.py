#!/usr/bin/env python3
"""modbake.html in a headless chromium, opened from disk, against the native
programs: what it saves through its own links (the song source, the report
page and the player's version), what it shows, what it asks of
the network and the console, its widths and colours, its sound, and a
converter that runs out of memory.

    page_test.py --web-build build-web --native-build build MODULE_FOLDER...
"""
import argparse
import base64
import hashlib
import json
import math
import os
import pathlib
import shutil
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, str(pathlib.Path(__file__).parent))
from cdp import Browser, ProtocolError  # noqa: E402

NARROW, WIDE = 390, 1400
C4_HERTZ = 261.626
PATTERN_COUNT_OFFSET = 70
LIGHT_PAGE, DARK_PAGE = "rgb(253, 253, 252)", "rgb(22, 24, 27)"


class Checks:
    def __init__(self):
        self.passed = 0
        self.failed = 0

    def check(self, holds, what):
        if holds:
            self.passed += 1
        else:
            self.failed += 1
            print(f"FAIL {what}", flush=True)
        return holds


# Modules made here, as the tests need them.

def xm_module(name, tracker, patterns, orders=(0,), channels=2, tempo=6, bpm=125):
    """An XM module of version 1.04 with unpacked patterns, each a list of
    rows, each row a list of (note, instrument, effect, parameter) per
    channel; no instruments."""
    header = bytearray(b"Extended Module: ")
    header += name.ljust(20, b"\0")[:20] + b"\x1a" + tracker.ljust(20, b"\0")[:20]
    header += struct.pack("<HIHHHHHHH", 0x0104, 276, len(orders), 0, channels, len(patterns), 0, 1, tempo)
    header += struct.pack("<H", bpm) + bytes(orders).ljust(256, b"\0")
    for rows in patterns:
        data = bytearray()
        for row in rows:
            for channel in range(channels):
                note, instrument, effect, parameter = row[channel] if channel < len(row) else (0, 0, 0, 0)
                data += bytes([note, instrument, 0, effect, parameter])
        header += struct.pack("<IBHH", 9, 0, len(rows), len(data)) + data
    return bytes(header)


def tone_then_key_off(tone_rows, rows):
    """C-4 at speed 6 for `tone_rows` rows, then a key off and silence."""
    pattern = [[(0, 0, 0, 0)] for _ in range(rows)]
    pattern[0] = [(49, 1, 0, 0), (0, 0, 15, 6)]
    pattern[tone_rows] = [(97, 0, 0, 0)]
    return xm_module(b"tone", b"modbake test", [pattern])


def too_large_for(memory_bytes):
    """A module whose song alone needs more than `memory_bytes`: patterns of
    256 rows with no data, each taking 512 row bytes in the song."""
    count = min(0xFFFF, memory_bytes // 512 + 1)
    head = bytearray(xm_module(b"large", b"modbake test", [], orders=(0,)))
    struct.pack_into("<H", head, PATTERN_COUNT_OFFSET, count)
    return bytes(head) + struct.pack("<IBHH", 9, 0, 256, 0) * count


# The native programs, run in the module's folder on its bare name.

def native_outputs(native_build, module):
    folder = pathlib.Path(tempfile.mkdtemp(prefix="modbake-native-"))
    try:
        shutil.copyfile(module, folder / module.name)
        started = time.perf_counter()
        modbake = subprocess.run([str(native_build / "modbake"), module.name], cwd=folder, capture_output=True)
        seconds = time.perf_counter() - started
        written = [entry for entry in folder.iterdir() if entry.name != module.name]
        page = subprocess.run([str(native_build / "modbake-report"), "--html", module.name], cwd=folder,
                              capture_output=True)
        player = subprocess.run([str(native_build / "modbake-report"), "--xm", module.name], cwd=folder,
                                capture_output=True)
        return {
            "messages": modbake.stdout.decode("utf-8", "replace"),
            "status": modbake.returncode,
            "songSourceName": written[0].name if written else None,
            "songSource": written[0].read_bytes() if written else None,
            "page": page.stdout,
            "player": player.stdout,
            "seconds": seconds,
        }
    finally:
        shutil.rmtree(folder)


def native_seconds(native_build, module, runs=5):
    """What the page makes of a module in one read, made natively: the runs
    of modbake and of modbake-report, --html and --xm, each the fastest of
    `runs`, added up."""
    folder = pathlib.Path(tempfile.mkdtemp(prefix="modbake-native-"))
    try:
        shutil.copyfile(module, folder / module.name)
        total = 0.0
        for command in (["modbake"], ["modbake-report"], ["modbake-report", "--html"], ["modbake-report", "--xm"]):
            best = math.inf
            for _ in range(runs):
                started = time.perf_counter()
                subprocess.run([str(native_build / command[0]), *command[1:], module.name], cwd=folder,
                               capture_output=True)
                best = min(best, time.perf_counter() - started)
            total += best
        return total
    finally:
        shutil.rmtree(folder)


class Page:
    """The page in a tab, with every Worker and frame it makes attached."""

    def __init__(self, browser, url):
        self.browser = browser
        self.url = url
        self.sessions = {}  # session id: target type
        target = browser.send("Target.createTarget", {"url": "about:blank"})["targetId"]
        self.session = browser.send("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
        self.sessions[self.session] = "page"
        self._watch(self.session)
        self._attached_seen = 0
        browser.send("Page.enable", session=self.session)
        browser.send("DOM.enable", session=self.session)
        browser.send("Page.navigate", {"url": url}, session=self.session)
        browser.wait_until(self.session, "document.readyState === 'complete' && typeof modbakeSound === 'object'",
                           what="the page loaded")

    def _watch(self, session):
        for domain in ("Runtime", "Log", "Network"):
            self.browser.send(f"{domain}.enable", session=session)
        self.browser.send("Target.setAutoAttach", {"autoAttach": True, "waitForDebuggerOnStart": True,
                                                   "flatten": True}, session=session)

    def attach_new(self):
        """Watches every target attached since the last call, and lets it run."""
        events = self.browser.events
        while self._attached_seen < len(events):
            session, method, params = events[self._attached_seen]
            self._attached_seen += 1
            if method != "Target.attachedToTarget" or session not in self.sessions:
                continue
            new = params["sessionId"]
            self.sessions[new] = params["targetInfo"]["type"]
            try:
                self._watch(new)
                self.browser.send("Runtime.runIfWaitingForDebugger", session=new)
            except ProtocolError:
                pass  # a target that has gone already

    def evaluate(self, expression, timeout=30):
        self.attach_new()
        return self.browser.evaluate(self.session, expression, timeout)

    def wait_until(self, expression, timeout=60, what=None):
        deadline = time.monotonic() + timeout
        while True:
            value = self.evaluate(expression)
            if value:
                return value
            if time.monotonic() > deadline:
                raise ProtocolError(f"{what or expression} not true in {timeout} s")
            time.sleep(0.05)

    def give_files(self, paths):
        document = self.browser.send("DOM.getDocument", session=self.session)
        node = self.browser.send("DOM.querySelector", {"nodeId": document["root"]["nodeId"], "selector": "#files"},
                                 session=self.session)["nodeId"]
        self.browser.send("DOM.setFileInputFiles", {"nodeId": node, "files": [str(p) for p in paths]},
                          session=self.session)

    def drop_file(self, path):
        data = {"items": [], "files": [str(path)], "dragOperationsMask": 1}
        box = json.loads(self.evaluate("(() => { window.scrollTo(0, 0); "
                                       "return JSON.stringify(document.getElementById('drop').getBoundingClientRect()); })()"))
        x, y = box["x"] + box["width"] / 2, box["y"] + box["height"] / 2
        for kind in ("dragEnter", "dragOver", "drop"):
            self.browser.send("Input.dispatchDragEvent", {"type": kind, "x": x, "y": y, "data": data},
                              session=self.session)

    def click(self, selector):
        box = json.loads(self.evaluate(f"(() => {{ const e = document.querySelector({json.dumps(selector)}); "
                                       "e.scrollIntoView({block: 'center'}); "
                                       "return JSON.stringify(e.getBoundingClientRect()); })()"))
        x, y = box["x"] + box["width"] / 2, box["y"] + box["height"] / 2
        for kind in ("mousePressed", "mouseReleased"):
            self.browser.send("Input.dispatchMouseEvent", {"type": kind, "x": x, "y": y, "button": "left",
                                                           "clickCount": 1}, session=self.session)

    def modules_done(self, count):
        return self.wait_until(f"document.querySelectorAll('section.module').length === {count} && "
                               "[...document.querySelectorAll('section.module')].every("
                               "(v) => v.dataset.milliseconds !== undefined || v.querySelector('pre.error'))",
                               what=f"{count} modules converted")

    def width_fits(self, width):
        self.browser.send("Emulation.setDeviceMetricsOverride", {"width": width, "height": 900,
                                                                 "deviceScaleFactor": 1, "mobile": width < 500},
                          session=self.session)
        time.sleep(0.2)
        fits = self.evaluate("document.documentElement.scrollWidth <= window.innerWidth && "
                             "document.body.scrollWidth <= window.innerWidth")
        self.browser.send("Emulation.clearDeviceMetricsOverride", session=self.session)
        return fits


class Downloads:
    def __init__(self, browser, folder):
        self.browser = browser
        self.folder = folder
        folder.mkdir(parents=True, exist_ok=True)
        browser.send("Browser.setDownloadBehavior", {"behavior": "allowAndName", "downloadPath": str(folder),
                                                     "eventsEnabled": True})

    def save(self, page, selector):
        """Clicks the link `selector` names, as a user does; the name it saves
        under and the bytes."""
        known = {p["guid"] for _, m, p in self.browser.events if m == "Browser.downloadWillBegin"}
        # A click while the page still lays out a report frame can miss.
        for attempt in range(3):
            page.click(selector)
            try:
                _, _, begun = self.browser.wait_for_event(
                    lambda s, m, p: m == "Browser.downloadWillBegin" and p["guid"] not in known, timeout=3,
                    what="a download")
                break
            except ProtocolError:
                if attempt == 2:
                    raise
        guid = begun["guid"]
        self.browser.wait_for_event(lambda s, m, p: m == "Browser.downloadProgress" and p["guid"] == guid and
                                    p["state"] in ("completed", "canceled"), what="the download's end")
        path = self.folder / guid
        return begun["suggestedFilename"], path.read_bytes() if path.exists() else None


def slow_down_next_conversion(browser, page):
    """The Worker's next conversion waits a second before it begins."""
    workers = [session for session, kind in page.sessions.items() if kind == "worker"]
    browser.evaluate(workers[-1], "(() => { const convert = converter._modbakeConvert; converter._modbakeConvert ="
                     " (...given) => { const end = Date.now() + 1000; while (Date.now() < end); "
                     "converter._modbakeConvert = convert; return convert(...given); }; })()")


def frame_text(browser, page, index):
    """The body text of the report frame of module `index`, read in an
    isolated world, since the frame runs no script of its own."""
    frames = [s for s, kind in page.sessions.items() if kind == "iframe"]
    texts = []
    for session in frames:
        try:
            tree = browser.send("Page.getFrameTree", session=session)
            world = browser.send("Page.createIsolatedWorld", {"frameId": tree["frameTree"]["frame"]["id"]},
                                 session=session)
            texts.append(browser.send("Runtime.evaluate", {
                "expression": "JSON.stringify({text: document.body.innerText, inj: document.getElementById('inj') !== null, "
                              "styled: getComputedStyle(document.documentElement).getPropertyValue('--fg').trim() !== ''})",
                "contextId": world["executionContextId"], "returnByValue": True}, session=session)["result"]["value"])
        except ProtocolError:
            pass
    return [json.loads(t) for t in texts]


def native_page_text(browser, html_file):
    tab = browser.send("Target.createTarget", {"url": html_file.as_uri()})["targetId"]
    session = browser.send("Target.attachToTarget", {"targetId": tab, "flatten": True})["sessionId"]
    browser.wait_until(session, "location.protocol === 'file:' && document.readyState === 'complete' && !!document.body")
    text = browser.evaluate(session, "document.body.innerText")
    browser.send("Target.closeTarget", {"targetId": tab})
    return text


def samples_of(page):
    encoded = page.evaluate("(() => { const blocks = modbakeSound.blocks; let n = 0; for (const b of blocks) n += b.length;"
                            " const all = new Float32Array(n); let at = 0; for (const b of blocks) { all.set(b, at); at += b.length; }"
                            " let s = ''; const bytes = new Uint8Array(all.buffer);"
                            " for (let k = 0; k < bytes.length; k += 8192) s += String.fromCharCode(...bytes.subarray(k, k + 8192));"
                            " return btoa(s); })()")
    raw = base64.b64decode(encoded)
    return struct.unpack(f"<{len(raw) // 4}f", raw)


def rising_edge_frequency(samples, rate):
    rises = [k for k in range(1, len(samples)) if samples[k - 1] <= 0 < samples[k]]
    if len(rises) < 2:
        return 0.0
    return (len(rises) - 1) * rate / (rises[-1] - rises[0])


def main():
    arguments = argparse.ArgumentParser(description=__doc__)
    arguments.add_argument("--web-build", required=True, type=pathlib.Path)
    arguments.add_argument("--native-build", required=True, type=pathlib.Path)
    arguments.add_argument("folders", nargs="+", type=pathlib.Path)
    given = arguments.parse_args()
    web = given.web_build.resolve()
    native = given.native_build.resolve()
    corpus = sorted({p.resolve() for folder in given.folders for p in folder.rglob("*.xm")}, key=lambda p: p.name)
    if not corpus:
        print("no modules in the folders given")
        return 1
    checks = Checks()
    work = pathlib.Path(tempfile.mkdtemp(prefix="modbake-page-"))
    try:
        run_checks(checks, web, native, corpus, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print(f"page: {checks.passed} passed, {checks.failed} failed")
    return 0 if checks.failed == 0 else 1


def check_policy(checks, page_file):
    """The page's one inline script and the policy that names its hash, and
    nothing wider."""
    html = page_file.read_text(encoding="utf-8")
    checks.check(html.count("<script") == 1, f"{page_file.name}: one script element")
    script = html.split("<script>", 1)[1].split("</script>", 1)[0]
    digest = base64.b64encode(hashlib.sha256(script.encode("utf-8")).digest()).decode("ascii")
    policy = (f"default-src 'none'; script-src 'sha256-{digest}' 'wasm-unsafe-eval'; worker-src blob:; "
              "style-src 'unsafe-inline'")
    checks.check(f'<meta http-equiv="Content-Security-Policy" content="{policy}">' in html and
                 html.count("Content-Security-Policy") == 1, f"{page_file.name}: the policy, with its script's hash")


def run_checks(checks, web, native, corpus, work):
    page_url = (web / "modbake.html").as_uri()
    check_policy(checks, web / "modbake.html")
    check_policy(checks, web / "modbake-small-memory.html")
    expected = {module: native_outputs(native, module) for module in corpus}
    made = work / "made"
    made.mkdir()
    # A non-XM file, and a module whose name and tracker name hold markup, a
    # quote and bytes above 0x7E, under a file name with markup and a quote.
    not_xm = made / "notes.xm"
    not_xm.write_bytes(b"These are not the notes of a module.\n")
    marked = made / '<b id=inj>"quoted".xm'
    marked.write_bytes(xm_module(b'<b id=inj>"\xe9\xff', b'<b id=inj>"\xfc\x80', [[[(49, 1, 0, 0)], []]]))
    tone = made / "tone.xm"
    tone_rows, rows = 20, 28
    tone.write_bytes(tone_then_key_off(tone_rows, rows))

    browser = Browser(work / "profile")
    try:
        downloads = Downloads(browser, work / "downloads")
        page = Page(browser, page_url)

        # The corpus through the file input, saved through the page's links.
        page.give_files(corpus)
        page.modules_done(len(corpus))
        checks.check("worker" in page.sessions.values(), "a Worker target exists")
        for index, module in enumerate(corpus):
            native_result = expected[module]
            view = f"document.querySelectorAll('section.module')[{index}]"
            css = f"section.module:nth-of-type({index + 1})"
            shown = page.evaluate(f"{view}.querySelector('pre.messages')?.textContent ?? ''")
            checks.check(shown == native_result["messages"], f"{module.name}: the messages as the console shows them")
            checks.check(page.evaluate(f"{view}.querySelector('h2').textContent") == module.name,
                         f"{module.name}: its heading")
            name, data = downloads.save(page, f"{css} a.song-source")
            checks.check(name == native_result["songSourceName"] and data == native_result["songSource"],
                         f"{module.name}: the song source saved, LF, as modbake writes it")
            page.evaluate(f"(() => {{ const s = {view}.querySelector('select'); s.value = 'crlf';"
                          " s.dispatchEvent(new Event('change')); })()")
            name, data = downloads.save(page, f"{css} a.song-source")
            checks.check(data == native_result["songSource"].replace(b"\n", b"\r\n"),
                         f"{module.name}: the song source saved with CRLF")
            name, data = downloads.save(page, f"{css} a.report")
            base = module.name[:-3] if module.name.lower().endswith(".xm") else module.name
            checks.check(name == base + ".html" and data == native_result["page"],
                         f"{module.name}: the report page saved as {base}.html")
            name, data = downloads.save(page, f"{css} a.player-version")
            checks.check(name == base + "-player.xm" and data == native_result["player"],
                         f"{module.name}: the player's version saved as {base}-player.xm")

        # The page answers while the largest module converts, made to take a
        # second longer by a wait in front of the converter's entry.
        largest = max(corpus, key=lambda p: p.stat().st_size)
        slow_down_next_conversion(browser, page)
        page.give_files([largest])
        time.sleep(0.2)
        asked = time.perf_counter()
        converting = page.evaluate(f"document.querySelectorAll('section.module')[{len(corpus)}]"
                                   ".querySelector('a.song-source') === null", timeout=2)
        answered = time.perf_counter() - asked
        checks.check(converting and answered < 0.5,
                     f"the page answers in {answered * 1000:.0f} ms while {largest.name} converts")
        page.modules_done(len(corpus) + 1)

        # One dropped module.
        dropped = corpus[0]
        page.drop_file(dropped)
        page.modules_done(len(corpus) + 2)
        css = f"section.module:nth-of-type({len(corpus) + 2})"
        name, data = downloads.save(page, f"{css} a.song-source")
        checks.check(data == expected[dropped]["songSource"], "a dropped module's song source")
        name, data = downloads.save(page, f"{css} a.report")
        checks.check(data == expected[dropped]["page"], "a dropped module's report page")
        name, data = downloads.save(page, f"{css} a.player-version")
        checks.check(data == expected[dropped]["player"], "a dropped module's player's version")

        # A non-XM file, and the module with markup in its names.
        count = len(corpus) + 2
        page.give_files([not_xm, marked])
        page.modules_done(count + 2)
        view = f"document.querySelectorAll('section.module')[{count}]"
        checks.check(page.evaluate(f"{view}.querySelector('pre.error')?.textContent") == "Error: Not XM module\n",
                     "a non-XM file shows its error line")
        checks.check(page.evaluate(f"{view}.querySelectorAll('a').length") == 0, "a non-XM file has no link")
        marked_native = native_outputs(native, marked)
        view = f"document.querySelectorAll('section.module')[{count + 1}]"
        css = f"section.module:nth-of-type({count + 2})"
        checks.check(page.evaluate("document.getElementById('inj') === null"), "no element of the names in the page")
        checks.check(page.evaluate(f"{view}.querySelector('h2').textContent") == marked.name,
                     "the file name with markup reads as it is")
        name, data = downloads.save(page, f"{css} a.report")
        checks.check(data == marked_native["page"], "the marked module's report page as the native one")
        page_file = work / "marked-native.html"
        page_file.write_bytes(marked_native["page"])
        native_text = native_page_text(browser, page_file)
        page.attach_new()
        frames = frame_text(browser, page, count + 1)
        checks.check(len(frames) >= len(corpus), f"each report frame is a target ({len(frames)})")
        checks.check(not any(frame["inj"] for frame in frames), "no element of the names in any report frame")
        checks.check(all(frame["styled"] for frame in frames), "the report's styles apply in every frame, under the policy")
        checks.check(any(frame["text"] == native_text for frame in frames),
                     "the marked module's report frame reads as the native page")

        # A name of one character: modbake names no song source after it and
        # says so; the report and the player's version are there all the same.
        short = made / "x"
        shutil.copyfile(corpus[0], short)
        short_native = native_outputs(native, short)
        page.give_files([short])
        page.modules_done(count + 3)
        view = f"document.querySelectorAll('section.module')[{count + 2}]"
        css = f"section.module:nth-of-type({count + 3})"
        checks.check(page.evaluate(f"{view}.querySelector('pre.error')?.textContent") == short_native["messages"] and
                     short_native["messages"].startswith("Error: File name x is too short"),
                     "a name of one character: modbake's line")
        checks.check(page.evaluate(f"{view}.querySelector('a.song-source') === null"),
                     "a name of one character: no song source")
        name, data = downloads.save(page, f"{css} a.report")
        checks.check(name == "x.html" and data == short_native["page"], "a name of one character: the report page")
        name, data = downloads.save(page, f"{css} a.player-version")
        checks.check(name == "x-player.xm" and data == short_native["player"],
                     "a name of one character: the player's version")
        count += 1

        # Widths, with every module shown.
        for width in (NARROW, WIDE):
            checks.check(page.width_fits(width), f"at {width} px the document is no wider than the screen")
        checks.check(page.evaluate("getComputedStyle(document.documentElement).backgroundColor") == LIGHT_PAGE,
                     "the page's light colours")

        # The sound: C-4 for 20 rows at speed 6, then a key off.
        page.give_files([tone])
        page.modules_done(count + 3)
        play = f"section.module:nth-of-type({count + 3}) button.play"
        stop = f"section.module:nth-of-type({count + 3}) button.stop"
        page.click(play)
        clicked = time.perf_counter()
        page.wait_until("modbakeSound.startedAt !== null && modbakeSound.context.state === 'running' && "
                        "modbakeSound.context.currentTime > modbakeSound.startedAt", timeout=5,
                        what="the sound started")
        started = time.perf_counter() - clicked
        checks.check(started < 1.0, f"the sound starts {started * 1000:.0f} ms after the click")
        # Another module converted while the song plays leaves it playing.
        page.give_files([corpus[1]])
        page.wait_until(f"document.querySelector('{stop}').disabled", timeout=15, what="the song's end")
        rate = page.evaluate("modbakeSound.sampleRate")
        samples = samples_of(page)
        tone_end = tone_rows * 6 * rate // 50
        checks.check(len(samples) == rows * 6 * rate // 50, f"the song's {len(samples)} samples, {rows} rows long")
        hertz = rising_edge_frequency(samples[:tone_end], rate)
        checks.check(len(samples) >= tone_end >= 2 * rate and abs(hertz - C4_HERTZ) <= C4_HERTZ * 0.01,
                     f"C-4 sounds at {hertz:.1f} Hz over {tone_end / rate:.2f} s")
        checks.check(all(sample == 0 for sample in samples[tone_end:]), "silence after the key off")
        page.modules_done(count + 4)
        page.click(play)
        page.wait_until("modbakeSound.blocks.length > 0", timeout=5)
        page.click(stop)
        time.sleep(0.3)
        blocks = page.evaluate("modbakeSound.blocks.length")
        time.sleep(0.6)
        checks.check(page.evaluate("modbakeSound.blocks.length") == blocks and
                     not page.evaluate(f"document.querySelector('{play}').disabled"), "Stop ends the song")

        # A conversion that takes a second, made so by a wait in front of the
        # converter's entry in the Worker, shows a progress line from 0.5 s
        # until it ends.
        slow_down_next_conversion(browser, page)
        modules_before = page.evaluate("document.querySelectorAll('section.module').length")
        page.give_files([corpus[0]])
        given = time.perf_counter()
        last = f"document.querySelectorAll('section.module')[{modules_before}]"
        converted_then = page.wait_until(f"{last} && {last}.querySelector('p.progress') !== null && "
                                         f"({last}.querySelector('a.song-source') === null ? 'converting' : 'converted')",
                                         timeout=5, what="a progress line")
        shown = time.perf_counter() - given
        checks.check(shown >= 0.4 and converted_then == "converting",
                     f"the progress line shows after {shown * 1000:.0f} ms, while the module converts")
        page.modules_done(modules_before + 1)
        checks.check(page.evaluate(f"{last}.querySelector('p.progress') === null && "
                                   f"{last}.querySelector('a.song-source') !== null"),
                     "the progress line goes when the module is converted")

        # A fault of the converter's own, made by replacing its entry in the
        # Worker: that module gets the catalog's line, a new Worker starts,
        # and the next module converts.
        workers = [session for session, kind in page.sessions.items() if kind == "worker"]
        browser.evaluate(workers[-1], "converter._modbakeConvert = () => { throw new WebAssembly.RuntimeError('unreachable'); }")
        modules_before = page.evaluate("document.querySelectorAll('section.module').length")
        page.give_files([corpus[0], corpus[1]])
        page.modules_done(modules_before + 2)
        stopped = page.evaluate(f"document.querySelectorAll('section.module')[{modules_before}].querySelector('pre.error')?.textContent")
        checks.check(stopped == f"Error: The converter stopped on file {corpus[0].name}; the next module gets a new one\n",
                     "a converter's fault: its line")
        checks.check(page.evaluate(f"document.querySelectorAll('section.module')[{modules_before + 1}]"
                                   ".querySelector('a.song-source') !== null"), "a converter's fault: the next module converts")
        page.attach_new()
        checks.check(len([kind for kind in page.sessions.values() if kind == "worker"]) == len(workers) + 1,
                     "a converter's fault: a new Worker")

        # The speed of the page beside the native program's.
        page_times = page.evaluate("[...document.querySelectorAll('section.module')].map("
                                   "(v) => [v.querySelector('h2').textContent, Number(v.dataset.milliseconds)])")
        times = {}
        for name, milliseconds in page_times:
            times.setdefault(name, milliseconds)
        print("conversion time, a figure, not a limit: the page's, for the song source, both reports and the\n"
              "player's version from one read (the first includes the wasm's warm-up), beside the native\n"
              "programs' four whole runs that make the same:")
        for module in sorted(corpus, key=lambda p: p.stat().st_size, reverse=True)[:5]:
            print(f"  {module.name:32} {module.stat().st_size:8} bytes  page {times[module.name]:7.2f} ms  "
                  f"native {native_seconds(native, module) * 1000:7.2f} ms")

        # Nothing fetched and nothing in any console, in the page, its Worker and its frames.
        page.attach_new()
        allowed = {page_url}
        for session, method, params in browser.events:
            if session not in page.sessions:
                continue
            if method == "Network.requestWillBeSent":
                url = params["request"]["url"]
                checks.check(url in allowed or url.startswith("blob:"), f"no request for {url[:80]}")
            elif method in ("Log.entryAdded", "Runtime.consoleAPICalled", "Runtime.exceptionThrown"):
                checks.check(False, f"{page.sessions[session]}: {method} {json.dumps(params)[:300]}")
    finally:
        browser.close()

    # Out of memory: the converter that may grow to 32 MB is given a module
    # whose song needs more; the page shows the line and the next converts.
    browser = Browser(work / "profile-small")
    try:
        large = made / "large.xm"
        large.write_bytes(too_large_for(32 << 20))
        page = Page(browser, (web / "modbake-small-memory.html").as_uri())
        page.give_files([large, corpus[0]])
        page.modules_done(2)
        checks.check(page.evaluate("document.querySelector('section.module pre.error')?.textContent") ==
                     f"Error: Not enough memory to convert file {large.name}\n", "out of memory: the line")
        checks.check(page.evaluate("document.querySelectorAll('section.module')[1].querySelector('a.song-source') !== null"),
                     "out of memory: the next module converts")
    finally:
        browser.close()

    # The README's picture: the page with the example module.
    browser = Browser(work / "profile-picture")
    try:
        page = Page(browser, page_url)
        page.give_files([pathlib.Path(__file__).resolve().parents[2] / "examples" / "example.xm"])
        page.modules_done(1)
        browser.send("Emulation.setDeviceMetricsOverride", {"width": WIDE, "height": 1000, "deviceScaleFactor": 1,
                                                            "mobile": False}, session=page.session)
        time.sleep(0.5)
        shot = browser.send("Page.captureScreenshot", {"format": "png"}, session=page.session)
        (web / "page-example.png").write_bytes(base64.b64decode(shot["data"]))
    finally:
        browser.close()

    # The system's dark scheme.
    browser = Browser(work / "profile-dark", ["--force-dark-mode"])
    try:
        page = Page(browser, page_url)
        checks.check(page.evaluate("getComputedStyle(document.documentElement).backgroundColor") == DARK_PAGE,
                     "with --force-dark-mode the page takes its dark colours")
        # Tab reaches the file button, and Enter opens it.
        browser.send("Page.setInterceptFileChooserDialog", {"enabled": True}, session=page.session)
        key = {"key": "Tab", "code": "Tab", "windowsVirtualKeyCode": 9}
        for kind in ("keyDown", "keyUp"):
            browser.send("Input.dispatchKeyEvent", {"type": kind, **key}, session=page.session)
        checks.check(page.evaluate("document.activeElement.id") == "files", "Tab reaches the file button")
        key = {"key": "Enter", "code": "Enter", "windowsVirtualKeyCode": 13, "text": "\r"}
        for kind in ("keyDown", "keyUp"):
            browser.send("Input.dispatchKeyEvent", {"type": kind, **key}, session=page.session)
        try:
            browser.wait_for_event(lambda s, m, p: m == "Page.fileChooserOpened", timeout=5)
            checks.check(True, "Enter opens the file chooser")
        except ProtocolError:
            checks.check(False, "Enter opens the file chooser")
    finally:
        browser.close()


if __name__ == "__main__":
    sys.exit(main())
