#!/usr/bin/env python3
"""A browser of the tests' own on the DevTools pipe (commands on fd 3, answers on fd 4, NUL-framed),
faulty as FAKE_BROWSER_MODE says:
  exit        exits at once, before reading anything, with a line on stderr (its log) saying why
  silent      reads and never answers
  malformed   answers until a page is attached, then writes a frame that is not JSON
  truncated   answers until a page is attached, then writes half a frame and exits
  oversized   answers until a page is attached, then writes a frame past any cap
  answering   answers every command, each page a target of its own, and sends no events"""
import json, os, sys, time

mode = os.environ.get("FAKE_BROWSER_MODE", "silent")
if mode == "exit":
    sys.stderr.write("fake-browser: exits at every start, as asked\n")
    sys.exit(3)
buf = b""
targets = 0

def out(data):
    os.write(4, data)

def answer(message, result):
    reply = {"id": message["id"], "result": result}
    if "sessionId" in message:
        reply["sessionId"] = message["sessionId"]
    out(json.dumps(reply).encode() + b"\0")

while True:
    chunk = os.read(3, 65536)
    if not chunk:
        break
    buf += chunk
    while b"\0" in buf:
        raw, buf = buf.split(b"\0", 1)
        message = json.loads(raw)
        method = message.get("method")
        if mode == "silent":
            continue
        if method == "Page.navigate":
            if mode == "malformed":
                out(b"{this is not json\0")
            elif mode == "truncated":
                out(b'{"id": 999, "result": {"frameId": "F')
                sys.exit(0)
            elif mode == "oversized":
                out(b'{"method": "Page.frameStartedLoading", "params": {"pad": "' + b"x" * (1 << 20) + b'"}}\0')
            time.sleep(30)
        if method == "Target.createTarget":
            targets += 1
            answer(message, {"targetId": "T%d" % targets})
        elif method == "Target.attachToTarget":
            answer(message, {"sessionId": "S" + message["params"]["targetId"]})
        else:
            answer(message, {})
