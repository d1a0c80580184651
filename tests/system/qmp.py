#!/usr/bin/env python3
"""Plugs a USB disk into a running guest and pulls it out again, through
QEMU's machine protocol, in step with what the guest says on its console.

    qmp.py SOCKET CONSOLE_LOG DEVICE_ARGS

DEVICE_ARGS are those of -device (driver=usb-storage,id=hot,...). The guest
says "hotplug: ready" when it listens, "hotplug: added seen" or "hotplug: add
not seen" once it has waited for the new disk; the disk goes out after either,
so a guest that missed it still ends. Each wait is bounded; the script prints
what it did, with times, and exits 1 when a step could not be done.
"""

import json
import socket
import sys
import time

WAIT_READY = 240    # the guest boots and scans first
WAIT_SEEN = 90


def wait_for(path, words, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        try:
            with open(path, errors="replace") as f:
                text = f.read()
            for w in words:
                if w in text:
                    return w
        except FileNotFoundError:
            pass
        time.sleep(0.2)
    return None


class Qmp:
    def __init__(self, path):
        end = time.monotonic() + 30
        while True:
            try:
                self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                self.sock.connect(path)
                break
            except OSError:
                if time.monotonic() > end:
                    raise
                time.sleep(0.2)
        self.file = self.sock.makefile("rw")
        self.reply()                       # the greeting
        self.run("qmp_capabilities")

    def reply(self):
        while True:
            line = self.file.readline()
            if not line:
                raise EOFError("QEMU closed the machine protocol socket")
            msg = json.loads(line)
            if "event" not in msg:
                return msg

    def run(self, command, **arguments):
        self.file.write(json.dumps({"execute": command, "arguments": arguments}) + "\n")
        self.file.flush()
        msg = self.reply()
        if "error" in msg:
            raise RuntimeError("%s: %s" % (command, msg["error"].get("desc", msg["error"])))
        return msg.get("return")


def device_args(text):
    args = {}
    for item in text.split(","):
        key, _, value = item.partition("=")
        args[key] = value
    return args


def main():
    sock, console, spec = sys.argv[1:4]
    args = device_args(spec)
    start = time.monotonic()
    stamp = lambda what: print("hotplug: %s (%.1f s)" % (what, time.monotonic() - start), flush=True)
    if not wait_for(console, ["hotplug: ready"], WAIT_READY):
        stamp("the guest never said it was ready")
        return 1
    q = Qmp(sock)
    q.run("device_add", **args)
    stamp("added %s" % args.get("id"))
    seen = wait_for(console, ["hotplug: added seen", "hotplug: add not seen"], WAIT_SEEN)
    stamp("guest: %s" % (seen or "no word"))
    q.run("device_del", id=args["id"])
    stamp("removed %s" % args.get("id"))
    return 0 if seen else 1


if __name__ == "__main__":
    sys.exit(main())
