#!/usr/bin/env python3
"""Makes modbake.html, the page with everything inside: the converter's
loader and the Worker's code, the wasm in base64, and the page's own code, in
one inline script whose hash the page's content security policy names."""
import argparse
import base64
import hashlib
import json
import pathlib

POLICY = ("default-src 'none'; script-src 'sha256-{hash}' 'wasm-unsafe-eval'; "
          "worker-src blob:; style-src 'unsafe-inline'")


def script_string(text):
    """A JavaScript string of `text` that cannot end the script element."""
    return json.dumps(text).replace("<", "\\u003c")


def main():
    arguments = argparse.ArgumentParser(description=__doc__)
    arguments.add_argument("--loader", required=True, type=pathlib.Path)
    arguments.add_argument("--wasm", required=True, type=pathlib.Path)
    arguments.add_argument("--sources", required=True, type=pathlib.Path)
    arguments.add_argument("--output", required=True, type=pathlib.Path)
    given = arguments.parse_args()
    worker = given.loader.read_text(encoding="utf-8") + "\n" + (given.sources / "worker.js").read_text(encoding="utf-8")
    wasm = base64.b64encode(given.wasm.read_bytes()).decode("ascii")
    script = ("\n'use strict';\n"
              f"const workerSource = {script_string(worker)};\n"
              f"const wasmBase64 = '{wasm}';\n"
              + (given.sources / "page.js").read_text(encoding="utf-8"))
    digest = base64.b64encode(hashlib.sha256(script.encode("utf-8")).digest()).decode("ascii")
    page = (given.sources / "page.html").read_text(encoding="utf-8")
    page = page.replace("@POLICY@", POLICY.format(hash=digest))
    before, after = page.split("@SCRIPT@")
    given.output.write_text(before + script + after, encoding="utf-8", newline="\n")


if __name__ == "__main__":
    main()
