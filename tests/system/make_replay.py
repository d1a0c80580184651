#!/usr/bin/env python3
"""Stores a system-test run as the replay fixture: the tree `quarn snapshot`
captured in the guest (the files the library reads), the truth recorded beside
it, and the guest's own scan output for reference.

    make_replay.py RUN_DIR FIXTURE_DIR
"""

import os
import shutil
import sys


def bound(run):
    """Whether the guest bound the debugfs list where usbfs kept it."""
    with open(os.path.join(run, "truth", "mounts")) as f:
        return any(" /proc/bus/usb/devices " in line for line in f)


def main():
    run, fixture = sys.argv[1], sys.argv[2]
    snap = os.path.join(run, "snapshot")
    if not os.path.isdir(snap):
        sys.exit("no snapshot in " + run)
    if os.path.exists(fixture):
        shutil.rmtree(fixture)
    os.makedirs(fixture)
    root = os.path.join(fixture, "root")
    shutil.copytree(snap, root, symlinks=True)
    # A kernel without usbfs has the list in debugfs only; the snapshot stores
    # it where usbfs kept it. Put back where that kernel had it, so the replay
    # reads what the guest read.
    with open(os.path.join(run, "truth", "facts")) as f:
        facts = dict(line.split(" ", 1) for line in f.read().splitlines() if " " in line)
    usbfs = os.path.join(root, "proc", "bus", "usb", "devices")
    if facts.get("usbfs") == "no" and not bound(run) and os.path.exists(usbfs):
        debugfs = os.path.join(root, "sys", "kernel", "debug", "usb")
        os.makedirs(debugfs, exist_ok=True)
        os.rename(usbfs, os.path.join(debugfs, "devices"))
        os.removedirs(os.path.dirname(usbfs))
        with open(os.path.join(root, "quarn-snapshot.txt"), "a") as f:
            f.write("replay fixture: the device list moved back to /sys/kernel/debug/usb/devices,"
                    " where this kernel had it\n")
    shutil.copytree(os.path.join(run, "truth"), os.path.join(fixture, "truth"), symlinks=True)
    for name in ("scan.json", "usb_info.xml", "mfg.json"):
        if os.path.exists(os.path.join(run, name)):
            shutil.copy(os.path.join(run, name), os.path.join(fixture, "guest-" + name))
    # Git keeps no empty directories; the replay removes these again.
    for top, dirs, files in os.walk(os.path.join(fixture, "root")):
        if not dirs and not files:
            open(os.path.join(top, ".keep"), "w").close()


if __name__ == "__main__":
    main()
