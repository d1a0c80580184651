#!/usr/bin/env python3
"""Stores a system-test run as the replay fixture: the tree `quarn snapshot`
captured in the guest (the files the library reads), the truth recorded beside
it, and the guest's own scan output for reference.

    make_replay.py RUN_DIR FIXTURE_DIR
"""

import os
import shutil
import sys


def main():
    run, fixture = sys.argv[1], sys.argv[2]
    snap = os.path.join(run, "snapshot")
    if not os.path.isdir(snap):
        sys.exit("no snapshot in " + run)
    if os.path.exists(fixture):
        shutil.rmtree(fixture)
    os.makedirs(fixture)
    shutil.copytree(snap, os.path.join(fixture, "root"), symlinks=True)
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
