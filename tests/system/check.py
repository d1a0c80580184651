#!/usr/bin/env python3
"""Checks one system-test run: the kernel's own facts, then every record the
library filled against the records the truth implies, the XML report against
the records, and the manufacturing scan.

    check.py [--house-vendor HEX] [--dual-product HEX] [--kernel appliance|stock]
             [--scan FILE] [--records-only] [--compare-with OTHER_RUN_DIR] RUN_DIR

RUN_DIR holds truth/ (recorded in the guest without the library) and the
library's outputs (scan.json, usb_info.xml, mfg.json, sdparm-calls). With
--scan, the records come from FILE instead (the replay test). --kernel names
what the boot was meant to offer, which the truth must show. --compare-with
holds the records of another boot of the same machine against these, field for
field, once the names each kernel chose are put aside. Prints one line per
failure and a closing 'N passed, N failed'; exits 1 when anything failed.
"""

import argparse
import json
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import model  # noqa: E402

# The disks the test attaches, by USB serial ("" for the one without) and LUN:
# what blkid must find on them, partition by partition number (0: the whole disk).
EXPECTED_DISKS = {
    ("4E415331", 0): {1: ("vfat", "PHOTOS"), 2: ("ext4", "backup")},
    ("51303032", 0): {0: ("vfat", "STICK")},
    ("", 0): {1: ("ext4", "gptdata"), 2: (None, None)},
    ("HUBDISK1", 0): {1: ("vfat", "HUBVOL"), 5: ("ext4", "logical")},
    ("44554F31", 0): {1: ("vfat", "DUALA")},
    ("44554F31", 1): {1: ("ext4", "dualb")},
    ("5A5A5A5A", 0): {},
    ("55415331", 0): {1: ("vfat", "UASONE")},
    ("UASDISK2", 0): {1: ("ext4", "uastwo")},
}
UAS_SERIALS = ("55415331", "UASDISK2")


class Checks:
    def __init__(self):
        self.passed = 0
        self.failed = 0

    def eq(self, what, got, want):
        if got == want:
            self.passed += 1
        else:
            self.failed += 1
            print("FAIL %s: got %r, want %r" % (what, got, want))

    def true(self, what, cond, detail=""):
        if cond:
            self.passed += 1
        else:
            self.fail(what, detail)

    def fail(self, what, detail):
        self.failed += 1
        print("FAIL %s%s" % (what, ": " + detail if detail else ""))


# ---- the kernel's own facts ---------------------------------------------

def list_blocks(text):
    """The devices list as blocks of lines, one per device."""
    blocks, cur = [], None
    for line in text.splitlines():
        if line.startswith("T:"):
            cur = [line]
            blocks.append(cur)
        elif cur is not None and line:
            cur.append(line)
    return blocks


def kernel_facts(c, truth, kernel):
    facts = truth.facts
    if kernel == "appliance":
        c.eq("the appliance kernel has SCSI proc files", facts.get("proc_scsi"), "yes")
    elif kernel == "stock":
        c.eq("the stock kernel has no /proc/scsi", facts.get("proc_scsi"), "no")
        c.eq("the stock kernel has no usbfs list", facts.get("usbfs"), "no")
        c.eq("the stock kernel has the list in debugfs", facts.get("debugfs_usb"), "yes")
    usb_hosts = sorted(h for h in truth.hosts if model.usb_storage_host(truth, h))
    c.true("USB storage hosts are numbered from 4", usb_hosts and usb_hosts[0] >= 4, str(usb_hosts))
    c.true("hosts 0-3 exist before USB (scsi_debug)",
           all(truth.hosts.get(i, ("",))[0] == "scsi_debug" for i in range(4)), str(truth.hosts))
    for h in usb_hosts:
        proc_name, usbdev, drv, iclass, protocol = truth.hosts[h]
        c.true("host %d (%s) sits under a USB device" % (h, drv), usbdev in truth.sysfs, str(usbdev))
        serial = truth.sysfs.get(usbdev, {}).get("serial")
        c.eq("host %d of %s has the driver its device asks for" % (h, serial),
             drv, "uas" if serial in UAS_SERIALS else "usb-storage")
        # The UAS driver names no proc_name on 6.1: sysfs prints a null pointer.
        # Its interface says what it is: mass storage (08), protocol UAS (62)
        # where bulk-only is 50.
        c.eq("host %d proc_name" % h, proc_name, "(null)" if drv == "uas" else "usb-storage")
        c.eq("host %d interface class and protocol" % h, (iclass, protocol), ("08", "62" if drv == "uas" else "50"))
        # Only bulk-only hosts ever get a per-host file, and only with SCSI proc files.
        c.eq("host %d (%s) has a per-host file" % (h, drv), h in truth.usb_storage,
             drv == "usb-storage" and facts.get("proc_scsi") == "yes")

    by_numbers = {(int(a["busnum"]), int(a["devnum"])): name
                  for name, a in truth.sysfs.items() if "busnum" in a}
    for name, a in truth.sysfs.items():
        if "-" in name and "version" in a:
            c.true("sysfs version of %s has a leading blank" % name, a["version"].startswith(" "), repr(a["version"]))

    blocks = list_blocks(truth.devices_text)
    c.true("devices list has a block per sysfs device", len(blocks) == len(by_numbers),
           "%d blocks, %d devices" % (len(blocks), len(by_numbers)))
    for b in blocks:
        t = dict(re.findall(r"(\w+#?)=\s*(\S+)", b[0]))
        bus, dev, port, lev = int(t["Bus"]), int(t["Dev#"]), int(t["Port"]), int(t["Lev"])
        name = by_numbers.get((bus, dev))
        if name is None:
            c.fail("list device Bus=%d Dev#=%d is in sysfs" % (bus, dev), "")
            continue
        if name.startswith("usb"):
            c.eq("root hub %s Lev/Port" % name, (lev, port), (0, 0))
            continue
        ports = name.split("-", 1)[1].split(".")
        c.eq("list Port= of %s counts from 0" % name, port, int(ports[-1]) - 1)
        c.eq("list Lev= of %s" % name, lev, len(ports))
        spd = t["Spd"]
        c.eq("list Spd= of %s is the sysfs speed" % name, spd, truth.sysfs[name]["speed"])
        has_serial = any(l.startswith("S:  SerialNumber=") for l in b)
        c.eq("list SerialNumber line of %s exactly when sysfs has a serial" % name,
             has_serial, "serial" in truth.sysfs[name])

    hubs = [n for n, a in truth.sysfs.items() if "-" in n and "hub" in a.get("product", "").lower()]
    c.true("a hub is attached", hubs, "")
    for hub in hubs:
        c.eq("the emulated hub runs at full speed", truth.sysfs[hub]["speed"], "12")
        behind = [n for n in truth.sysfs if n.startswith(hub + ".")]
        c.true("a disk sits behind the hub at port 3", hub + ".3" in behind, str(behind))
        for n in behind:
            c.eq("%s behind the full-speed hub runs at 12" % n, truth.sysfs[n]["speed"], "12")

    none_hosts = [h for h, text in truth.usb_storage.items() if re.search(r"Serial Number: None$", text, re.M)]
    c.eq("per-host files reading 'Serial Number: None'", len(none_hosts), 1 if truth.usb_storage else 0)
    for h in none_hosts:
        usbdev = next(u for (u, hh, lun) in truth.blocks if hh == h)
        c.true("the disk without serial has no sysfs serial", "serial" not in truth.sysfs[usbdev], usbdev)
    no_serial = [truth.hosts[h][1] for h in usb_hosts if "serial" not in truth.sysfs.get(truth.hosts[h][1], {})]
    c.eq("USB storage devices without a serial", len(no_serial), 1)

    luns = {}
    for (usbdev, host, lun) in truth.blocks:
        luns.setdefault(host, set()).add(lun)
    two = [h for h, l in luns.items() if l == {0, 1}]
    c.eq("one host carries the two LUNs of the enclosure", len(two), 1)
    for h in two:
        c.eq("the two-LUN host has one per-host file", h in truth.usb_storage, facts.get("proc_scsi") == "yes")

    # The guest's stand-in answered as the table says.
    for usbdev, host, chan, target, lun, blk in truth.block_paths:
        serial = truth.sysfs[usbdev].get("serial", "")
        status, hint = truth.security.get(serial, ("", ""))
        c.eq("kerrow stand-in status for %s (%s)" % (blk, serial or "no serial"),
             truth.tool_text("kerrow-status", blk).strip(), status)
        # The real sdparm: QEMU's disks have no power condition page, so no
        # name of the standby timer field is reported for any of them.
        for field, tool in (("SCT", "sdparm"), ("SZCT", "sdparm-SZCT")):
            c.true("real sdparm reports no %s for %s" % (field, blk),
                   not model.reports_field(truth.tool_text(tool, blk), field), truth.tool_text(tool, blk))
        c.true("real sdparm ran for %s (an answer on either stream)" % blk,
               any(truth.tool_text(t, blk).strip() for t in ("sdparm", "sdparm.err")), "")

    # The disks are the ones the test made, whatever letters they got.
    seen = {}
    for usbdev, host, chan, target, lun, blk in truth.block_paths:
        serial = truth.sysfs[usbdev].get("serial", "")
        seen[(serial, lun)] = blk
    c.eq("the attached disks", sorted(seen), sorted(EXPECTED_DISKS))
    for key, parts in EXPECTED_DISKS.items():
        blk = seen.get(key)
        if blk is None:
            continue
        for num, (fstype, label) in parts.items():
            dev = blk if num == 0 else "%s%d" % (blk, num)
            line = truth.tool_text("blkid", dev)
            got_type = re.search(r' TYPE="([^"]*)"', line)
            got_label = re.search(r' LABEL="([^"]*)"', line)
            c.eq("blkid type of %s (%s)" % (dev, key[0] or "no serial"), got_type and got_type.group(1), fstype)
            c.eq("blkid label of %s (%s)" % (dev, key[0] or "no serial"), got_label and got_label.group(1), label)


def coverage(c, table, mfg):
    """The run reaches the paths it is meant to: a lost disk or a changed
    stand-in would otherwise shrink the test without a failure."""
    recs = [r for r in table if r["map_dev"]]
    states = {r["lock_state"] for r in recs}
    for s in ("locked", "unlocked", "security_off", "unsupported"):
        c.true("a disk is %s" % s, s in states, str(sorted(states)))
    c.true("the enclosure's second disk has a record", any(r["second_disk"] for r in recs), "")
    c.true("UAS drives have records", sum(r["serial_num"] in ("UAS1", "UASDISK2") for r in recs) == 2,
           str([r["serial_num"] for r in recs]))
    c.true("a disk is shared whole", any(p["part_dev"] == r["map_dev"] for r in recs for p in r["partitions"].values()), "")
    c.true("a share name without '-' leaves the base to a later partition",
           any(r["share_base"] and not any(p["share_name"].startswith(r["share_base"]) for k, p in
               sorted(r["partitions"].items())[:1]) for r in recs), "")
    c.true("a disk has a size in GB", any(r["str_size"].endswith("GB") for r in recs), "")
    c.true("a disk without USB serial", any(r["serial_num"] == "None" for r in recs), "")
    c.true("the walk gives the manufacturing records block devices", any(r["map_dev"] for r in mfg), "")
    c.true("some manufacturing records stay without (bus 3 is not walked)",
           any(r["bus_num"] and not r["map_dev"] for r in mfg), "")


# ---- the library's records ----------------------------------------------

# The names `quarn scan --format json` gives the record fields: those of
# docs/json.md, and those of recordings made before it (guest-scan.json).
JSON_NAMES = {"total_size_kib": "total_size", "size": "str_size", "serial": "serial_num",
              "revision": "fw_ver", "bus": "bus_num", "dev": "dev_num", "port": "usb_port",
              "connected": "is_connected", "sleep_timer": "support_pwm",
              "vendor": "manufacturer", "model": "product", "size_kib": "total_size", "size_text": "str_size"}
JSON_PART_NAMES = {"size_kib": "size"}
JSON_ONLY = ("usb_path", "size_bytes", "vendor_id_hex", "product_id_hex")


def contract(field, value):
    """A record's text as the JSON contract gives it: trimmed, "not known"
    as None, the numbers of usb_speed and mounted_date as numbers. Both
    sides of a comparison go through it, so records and model agree."""
    if not isinstance(value, str):
        return value
    t = value.strip()
    if t in ("", "unknow", "N/A") or (field == "fs_type" and t == "unknown"):
        return None
    if field in ("usb_speed", "mounted_date") and t.isdigit():
        return int(t)
    return t


def record_of(disk):
    rec = {}
    for key, value in disk.items():
        if key in JSON_ONLY:
            continue
        name = JSON_NAMES.get(key, key)
        if name == "is_connected":
            value = "true" if value else ""
        elif isinstance(value, bool):
            value = int(value)
        elif name in ("vendor_id", "product_id") and isinstance(value, str):
            value = int(value, 16)
        rec[name] = contract(name, value)
    parts = {}
    for p in disk.get("partitions", []):
        entry = {JSON_PART_NAMES.get(k, k): contract(JSON_PART_NAMES.get(k, k), v)
                 for k, v in p.items() if k not in ("entry",) + JSON_ONLY}
        parts[int(p["entry"])] = entry
    rec["partitions"] = parts
    return rec


def load_records(path):
    """The records of a `quarn scan --format json` (or mfg-scan) output, as a
    dict index -> record with partitions as a dict entry index -> entry."""
    if not os.path.exists(path):
        print("FAIL the library's output %s exists" % path)
        return None
    try:
        with open(path) as f:
            data = json.load(f)
        return {int(d["index"]): record_of(d) for d in data["disks"]}
    except (ValueError, KeyError) as e:
        print("FAIL %s is the JSON of quarn: %s" % (path, e))
        return None


def number(v):
    return int(v)


def used(rec):
    """A record some stage wrote to (quarn lists only those)."""
    return bool(rec["map_dev"] or rec["manufacturer"] or rec["product"] or rec["serial_num"]
                or rec["bus_num"] or rec["vendor_id"] or rec["host_no"])


def compare_records(c, label, got, want, fields=None, hexfields=("vendor_id", "product_id")):
    for i, w in enumerate(want):
        if not used(w):
            c.true("%s record %d is unused" % (label, i), i not in got, str(got.get(i)))
            continue
        g = got.get(i)
        if g is None:
            c.fail("%s record %d (%s) is present" % (label, i, w["map_dev"] or "no block device"), "")
            continue
        who = "%s record %d (%s)" % (label, i, w["map_dev"] or "bus %d dev %d" % (w["bus_num"], w["dev_num"]))
        for f in fields or (model.SIMPLE_FIELDS + model.NUMBER_FIELDS):
            if f not in g:
                c.fail("%s has field %s" % (who, f), "")
                continue
            gv = g[f]
            if f in model.NUMBER_FIELDS:
                gv = number(gv)
            c.eq("%s %s" % (who, f), contract(f, gv), contract(f, w[f]))
        if fields is None:
            gp = g["partitions"]
            c.eq("%s partition entries" % who, sorted(gp), sorted(w["partitions"]))
            for k, wp in w["partitions"].items():
                gpk = gp.get(k)
                if gpk is None:
                    continue
                for f, wv in wp.items():
                    gv = gpk.get(f)
                    if f == "size":
                        gv = number(gv)
                    c.eq("%s partition %d %s" % (who, k, f), contract(f, gv), contract(f, wv))


def physical_identity(c, truth, recs, label="scan"):
    """Each record's USB facts against the device that really holds its disk.
    Where the library's rules give a record another device's facts (a disk
    without serial matches by product text), the model already expects that;
    it is shown here, not counted as a fault."""
    for i, rec in sorted(recs.items()):
        blk = rec.get("map_dev")
        if not blk or not number(rec.get("bus_num", 0)):
            continue
        where = truth.usb_device_of_block(blk)
        if where is None:
            c.fail("%s " % label + "record %d: %s is a USB disk" % (i, blk), "")
            continue
        usbdev = where[0]
        a = truth.sysfs[usbdev]
        if (number(rec["bus_num"]), number(rec["dev_num"])) != (int(a["busnum"]), int(a["devnum"])):
            print("note: %s record %d (%s on %s) carries the USB facts of bus %s dev %s"
                  % (label, i, blk, usbdev, rec["bus_num"], rec["dev_num"]))
            continue
        ports = usbdev.split("-", 1)[1].split(".")
        c.eq("%s " % label + "record %d port is %s's last port minus 1" % (i, usbdev), number(rec["usb_port"]), int(ports[-1]) - 1)
        c.eq("%s " % label + "record %d vendor id" % i, number(rec["vendor_id"]), int(a["idVendor"], 16))
        c.eq("%s " % label + "record %d product id" % i, number(rec["product_id"]), int(a["idProduct"], 16))
        c.eq("%s " % label + "record %d version (list or sysfs text)" % i, (rec["usb_version"] or "").strip(), a["version"].strip())
        speed = a["speed"]
        c.true("%s " % label + "record %d speed %r fits the kernel's %s" % (i, rec["usb_speed"], speed),
               str(rec["usb_speed"]) in (speed, str(int(float(speed)))), "")
        c.eq("%s " % label + "record %d size is the kernel's" % i, number(rec["total_size"]), truth.part_sizes.get(blk, 0))


def attached_disks(truth, house_vendor, dual_product):
    """The disks a full scan must find: logical unit 0 of every USB storage
    host, and unit 1 of the two-disk enclosure; as (block, USB device)."""
    disks = []
    for usbdev, host, chan, target, lun, blk in truth.block_paths:
        a = truth.sysfs.get(usbdev, {})
        enclosure = (int(a.get("idVendor", "0"), 16), int(a.get("idProduct", "0"), 16)) == (house_vendor, dual_product)
        if chan == 0 and target == 0 and (lun == 0 or (lun == 1 and enclosure)):
            disks.append((blk, usbdev))
    return disks


def disk_count(c, truth, recs, house_vendor, dual_product):
    """Every attached disk has a record with its own identity: serial, USB bus
    and device, block device and size, each the kernel's."""
    attached = attached_disks(truth, house_vendor, dual_product)
    found = 0
    for blk, usbdev in attached:
        a = truth.sysfs[usbdev]
        want = {"serial_num": truth.usb_serial(usbdev), "bus_num": int(a["busnum"]),
                "dev_num": int(a["devnum"]), "total_size": truth.part_sizes.get(blk, 0)}
        rec = next((r for r in recs.values() if r.get("map_dev") == blk), None)
        if rec is None:
            c.fail("disk %s (%s, serial %s) has a record" % (blk, usbdev, want["serial_num"]), "")
            continue
        got = {f: (number(rec.get(f, 0)) if f != "serial_num" else rec.get(f)) for f in want}
        if got == want:
            found += 1
        else:
            c.fail("disk %s (%s) has its own identity" % (blk, usbdev), "got %r, want %r" % (got, want))
    print("disks: %d found of %d attached" % (found, len(attached)))
    c.eq("disks found with their identity", found, len(attached))


def sdparm_calls(c, path, want, probes=True):
    """The scan ran sdparm exactly as the rules say, and nothing else."""
    if not os.path.exists(path):
        c.fail("the scan's sdparm calls were noted", path)
        return
    with open(path) as f:
        # A replay names the devices under its root: only the kernel name counts.
        got = [re.sub(r"\S*/dev/", "/dev/", line) for line in f.read().splitlines()]
    c.eq("the scan's sdparm calls", got, want)
    if probes:
        c.true("the scan probed some disk with the real sdparm", want, "")


# ---- quarn monitor -------------------------------------------------------

def json_documents(text):
    """The documents of a stream of JSON documents, one after another."""
    docs, decoder, i = [], json.JSONDecoder(), 0
    while True:
        while i < len(text) and text[i].isspace():
            i += 1
        if i >= len(text):
            return docs
        doc, i = decoder.raw_decode(text, i)
        docs.append(doc)


def check_monitor(c, run_dir, serial):
    """quarn monitor -J reported the disk plugged in, then pulled out, with
    the identity the kernel gave it, and ended cleanly on SIGINT."""
    times = {}
    path = os.path.join(run_dir, "hotplug.times")
    if os.path.exists(path):
        for line in model._read(path).splitlines():
            words = line.split()
            times[words[0]] = words[1:]
    c.true("the hot-plugged disk appeared in the guest", "appeared" in times, str(times))
    try:
        docs = json_documents(model._read(os.path.join(run_dir, "monitor.json")))
    except (OSError, ValueError) as e:
        c.fail("the monitor's output is a stream of JSON documents", str(e))
        return
    changes = [d.get("change") for d in docs]
    print("monitor: %s" % " ".join(map(str, changes)))
    c.true("the monitor's first document says it is ready", changes[:1] == ["ready"], str(changes))
    if len(times.get("appeared", [])) != 7:
        c.fail("the guest noted the hot-plugged disk's block device, USB device, size, numbers and serial",
               str(times.get("appeared")))
        return
    _, blk, usbdev, size, bus, dev, kernel_serial = times["appeared"]
    c.eq("the hot-plugged disk's serial is the one QEMU gave it", kernel_serial, serial)
    want = {"serial": model.convert_serial(serial), "map_dev": blk, "bus": int(bus), "dev": int(dev),
            "size_kib": int(size)}
    for change in ("added", "removed"):
        mine = [d for d in docs if d.get("change") == change and (d.get("disk") or {}).get("serial") == want["serial"]]
        c.eq("monitor documents of %s %s" % (serial, change), len(mine), 1)
        for d in mine:
            disk = d["disk"]
            for f, v in want.items():
                c.eq("monitor %s document: disk %s" % (change, f), disk.get(f), v)
        c.true("the guest saw the monitor report %s" % change, change in times, str(times))
    others = [d for d in docs if d.get("change") in ("added", "removed")
              and (d.get("disk") or {}).get("serial") != want["serial"]]
    c.eq("monitor reports of disks nobody plugged", others, [])
    if "added" in times and "removed" in times:
        t = {k: float(v[0]) for k, v in times.items()}
        print("monitor: added reported %.1f s after the kernel showed the disk, removed %.1f s after it went"
              % (t["added"] - t["appeared"], t["removed"] - t.get("gone", t["removed"])))
    c.eq("the monitor's exit status on SIGINT", model._read(os.path.join(run_dir, "monitor.rc")).strip()
         if os.path.exists(os.path.join(run_dir, "monitor.rc")) else None, "0")


# ---- two boots of one machine -------------------------------------------

def stable_record(truth, rec):
    """A record with the names a kernel chooses at boot (block device, host
    and device numbers, mount times) replaced by what they name, where they
    are the kernel's own for that disk; anything else is left as it is."""
    r = json.loads(json.dumps(rec))
    blk = r.get("map_dev", "")
    where = truth.usb_device_of_block(blk)
    if where is None:
        return r
    usbdev, host, lun = where
    stable = "%s/lun%d" % (usbdev, lun)
    r["map_dev"] = "<%s>" % stable
    if number(r.get("host_no", 0)) == host:
        r["host_no"] = "<host of %s>" % usbdev
        # Records stand in host order, checked on each boot against the model.
        r.pop("index", None)
    if number(r.get("dev_num", 0)) == int(truth.sysfs[usbdev]["devnum"]):
        r["dev_num"] = "<devnum of %s>" % usbdev
    for p in r["partitions"].values():
        if p.get("part_dev", "").startswith(blk):
            suffix = p["part_dev"][len(blk):]
            p["part_dev"] = "<%s>%s" % (stable, suffix)
            mount = p.get("base_path", "")
            if mount.endswith("_" + blk[2:] + suffix):
                p["base_path"] = mount[:len(mount) - len(blk[2:] + suffix)] + "<%s>%s" % (stable, suffix)
            if str(p.get("mounted_date")) == truth.mtimes.get(mount):
                p["mounted_date"] = "<mount time>"
    return r


def compare_boots(c, truth, recs, other_dir):
    other_truth = model.Truth(other_dir)
    other = load_records(os.path.join(other_dir, "scan.json"))
    if other is None:
        c.failed += 1
        return
    def by_disk(t, rs):
        return {(r["serial_num"], number(r["second_disk"])): stable_record(t, r) for r in rs.values() if r["map_dev"]}
    mine, theirs = by_disk(truth, recs), by_disk(other_truth, other)
    c.eq("the disks of both boots", sorted(mine), sorted(theirs))
    for key in sorted(set(mine) & set(theirs)):
        a, b = mine[key], theirs[key]
        for f in sorted(set(a) | set(b)):
            c.eq("%s disk %s %s on both boots" % (key[0], key[1], f), a.get(f), b.get(f))
        raw_a = next(r for r in recs.values() if (r["serial_num"], number(r["second_disk"])) == key)
        raw_b = next(r for r in other.values() if (r["serial_num"], number(r["second_disk"])) == key)
        named = [f for f in ("map_dev", "host_no", "dev_num") if raw_a[f] != raw_b[f]]
        if named:
            print("note: %s disk %s: the kernels named it differently (%s)" % (key[0], key[1], ", ".join(
                "%s %s / %s" % (f, raw_b[f], raw_a[f]) for f in named)))


# ---- the report ---------------------------------------------------------

def expected_xml(recs, truth, house_vendor):
    lines = ['<?xml version="1.0" encoding="utf-8" ?>', "<config>"]
    published = 0
    for i in range(model.MAX_DEVICES):
        r = recs.get(i)
        if r is None or not r["map_dev"]:
            continue
        vid = number(r["vendor_id"])
        if not (model.is_mounted(truth, r["map_dev"]) or r["lock_state"] == "locked" or vid == 0x2672):
            continue
        published += 1
        manu, prod = r["manufacturer"], r["product"]
        if not manu:
            name, mdl, vnd = prod, prod or "N/A", "N/A"
        elif not prod:
            name, mdl, vnd = manu, "N/A", manu
        elif "GoPro" in manu:
            name, mdl, vnd = manu + " Camera", prod, manu
        else:
            name, mdl, vnd = manu + " " + prod, prod, manu
        rev = model.report_revision(dict(r, vendor_id=vid), house_vendor)
        lines += ["<usb>", "  <map_dev>%s</map_dev>" % r["map_dev"], "  <SN>%s</SN>" % (r["serial_num"] or "N/A"),
                  "  <device_name>%s</device_name>" % name, "  <model>%s</model>" % mdl,
                  "  <vendor>%s</vendor>" % vnd, "  <revision>%s</revision>" % rev,
                  "  <lock_state>%s</lock_state>" % r["lock_state"],
                  "  <password_hint>%s</password_hint>" % r["password_hint"],
                  "  <vendor_id>%04x</vendor_id>" % vid, "  <product_id>%04x</product_id>" % number(r["product_id"]),
                  "  <usb_port>%d</usb_port>" % number(r["usb_port"]),
                  "  <usb_version>%s</usb_version>" % r["usb_version"],
                  "  <usb_speed>%s</usb_speed>" % r["usb_speed"],
                  "  <support_pwm>%d</support_pwm>" % number(r["support_pwm"]),
                  "  <is_connected>%s</is_connected>" % r["is_connected"],
                  "  <web_no_display>%d</web_no_display>" % number(r["web_no_display"]),
                  "  <total_size>%d</total_size>" % number(r["total_size"]),
                  "  <share_base>%s</share_base>" % r["share_base"], "  <partitions>"]
        for k in sorted(r["partitions"]):
            p = r["partitions"][k]
            lines += ["    <partition>", "      <share_name>%s</share_name>" % p["share_name"],
                      "      <base_path>%s</base_path>" % p["base_path"],
                      "      <mounted_date>%s</mounted_date>" % p["mounted_date"],
                      "      <fs_type>%s</fs_type>" % p["fs_type"], "      <label>%s</label>" % p["label"],
                      "      <size>%d</size>" % number(p["size"]), "    </partition>"]
        lines += [" </partitions>", "</usb>"]
    lines.append("</config>")
    return "\n".join(lines) + "\n", published


def check_report(c, truth, recs, xml_path, house_vendor):
    want, published = expected_xml(recs, truth, house_vendor)
    c.true("some disks are published", published > 0, "")
    if not os.path.exists(xml_path):
        c.fail("the report exists", xml_path)
        return
    with open(xml_path, encoding="latin-1") as f:
        got = f.read()
    if got == want:
        c.passed += 1
        return
    gl, wl = got.splitlines(), want.splitlines()
    for n, (g, w) in enumerate(zip(gl, wl)):
        if g != w:
            c.fail("report line %d" % (n + 1), "got %r, want %r" % (g, w))
            return
    c.fail("report length", "got %d lines, want %d" % (len(gl), len(wl)))


# The fields the manufacturing scan writes (the rest stay zero).
MFG_FIELDS = ("manufacturer", "product", "map_dev", "serial_num", "fw_ver", "usb_version", "usb_speed",
              "is_connected", "str_size", "total_size", "bus_num", "dev_num", "usb_port", "product_id",
              "vendor_id", "lock_state", "share_base", "host_no", "second_disk", "support_pwm")


# ---- main ---------------------------------------------------------------

def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("run_dir")
    ap.add_argument("--house-vendor", default="46f4")
    ap.add_argument("--dual-product", default="0001")
    ap.add_argument("--scan", help="records to check instead of RUN_DIR/scan.json")
    ap.add_argument("--records-only", action="store_true", help="check only the scan records")
    ap.add_argument("--same-as", help="a scan output whose disks must equal those checked")
    ap.add_argument("--calls", help="sdparm calls noted by the replay's stand-in")
    ap.add_argument("--kernel", choices=("appliance", "stock"), help="what the boot's kernel offers")
    ap.add_argument("--hotplug", metavar="SERIAL", help="the disk plugged in while quarn monitor ran")
    ap.add_argument("--compare-with", help="another boot's run directory whose records must match")
    a = ap.parse_args()
    house, dual = int(a.house_vendor, 16), int(a.dual_product, 16)
    truth = model.Truth(a.run_dir)
    c = Checks()
    if a.compare_with:
        recs = load_records(os.path.join(a.run_dir, "scan.json"))
        if recs is None:
            c.failed += 1
        else:
            compare_boots(c, truth, recs, a.compare_with)
        print("%d passed, %d failed" % (c.passed, c.failed))
        return 1 if c.failed else 0

    calls = []
    want, notes = model.full_scan(truth, house, dual, calls)
    for n in notes:
        print("note: " + n)
    if not a.records_only:
        kernel_facts(c, truth, a.kernel)
        coverage(c, want, model.mfg_scan(truth))
        sdparm_calls(c, os.path.join(a.run_dir, "sdparm-calls"), calls)
        if a.hotplug:
            check_monitor(c, a.run_dir, a.hotplug)
    if a.calls:
        # A build with other ids may probe no disk at all.
        sdparm_calls(c, a.calls, calls, probes=False)

    recs = load_records(a.scan or os.path.join(a.run_dir, "scan.json"))
    if recs is None:
        c.failed += 1
    else:
        # The report may already have turned a house drive's revision around.
        for i, r in recs.items():
            if i < len(want) and r.get("fw_ver") == model.report_revision(want[i], house):
                want[i]["fw_ver"] = r["fw_ver"]
        compare_records(c, "scan", recs, want)
        physical_identity(c, truth, recs, "scan")
        disk_count(c, truth, recs, house, dual)
        if a.same_as:
            other = load_records(a.same_as)
            c.eq("the replayed records are those of the guest", recs, other)
        if not a.records_only:
            # The report carries the record texts the JSON trims; once the
            # records equal the model, the model's texts say what it holds.
            check_report(c, truth, {i: w for i, w in enumerate(want) if used(w)},
                         os.path.join(a.run_dir, "usb_info.xml"), house)

    if not a.records_only:
        mrecs = load_records(os.path.join(a.run_dir, "mfg.json"))
        if mrecs is None:
            c.failed += 1
        else:
            compare_records(c, "mfg", mrecs, model.mfg_scan(truth), fields=MFG_FIELDS)
            physical_identity(c, truth, mrecs, "mfg")
    print("%d passed, %d failed" % (c.passed, c.failed))
    return 1 if c.failed else 0


if __name__ == "__main__":
    sys.exit(main())
