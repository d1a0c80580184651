"""What the library must make of a machine, derived from that machine's truth.

The truth is what the kernel and util-linux said inside the guest, recorded
without the library (see guest/init): the per-host files (where the kernel has
them), each SCSI host's driver and place in the device tree, the devices list,
sysfs attributes, the partition list, blkid, sdparm, the mounts and the share
list.
From it this module computes the records the library's scans must produce,
following the library's documented rules step by step, so every field the
library fills can be compared with a value the kernel gave.
"""

import os
import re
import struct

MAX_DEVICES = 14
MAX_PARTITIONS = 128
BAD_LABEL_CHARS = set('/\\:*?"<>|')
CONVERT_CHARS = set("~`!@#$%^&*()+={}[]|:;',.<>?/ \\\"")
SIMPLE_FIELDS = ("manufacturer", "product", "map_dev", "serial_num", "fw_ver", "usb_version",
                 "lock_state", "password_hint", "usb_speed", "is_connected", "str_size",
                 "share_base")
NUMBER_FIELDS = ("total_size", "bus_num", "dev_num", "usb_port", "product_id", "vendor_id",
                 "support_pwm", "web_no_display", "second_disk", "host_no")


# ---- truth --------------------------------------------------------------

class Truth:
    """The recorded files of one guest run, parsed."""

    def __init__(self, root):
        self.root = root
        t = lambda *p: os.path.join(root, "truth", *p)
        self.partitions = [l.split() for l in _read(t("partitions")).splitlines()]
        self.part_sizes = {w[3]: int(w[2]) for w in self.partitions if len(w) == 4 and w[2].isdigit()}
        self.devices_text = _read(t("devices"))
        # A kernel without SCSI proc files records none, and git keeps no
        # empty directory: a replay fixture may lack the directory itself.
        self.usb_storage = {}
        if os.path.isdir(t("usb-storage")):
            self.usb_storage = {int(n): _read(t("usb-storage", n)) for n in os.listdir(t("usb-storage"))}
        self.facts = {}
        if os.path.exists(t("facts")):
            self.facts = dict(l.split(" ", 1) for l in _read(t("facts")).splitlines() if " " in l)
        # host number -> (proc_name, USB device above the host's interface or
        # None, the driver bound to that interface, its class, its protocol)
        self.hosts = {}
        if os.path.exists(t("hosts.tsv")):
            for line in _read(t("hosts.tsv")).splitlines():
                host, proc_name, path, driver, iclass, protocol = (line.split("\t") + [""] * 3)[:6]
                self.hosts[int(host)] = (proc_name, _usb_device_of_host(path), driver, iclass, protocol)
        self.sysfs = {}
        for line in _read(t("sysfs.txt")).splitlines():
            m = re.match(r"/sys/bus/usb/devices/([^/]+)/(\w+):(.*)$", line)
            if m and ":" not in m.group(1):
                self.sysfs.setdefault(m.group(1), {})[m.group(2)] = m.group(3)
        # blocks[(usbdev, host, lun)] = block device, for interface 1.0, channel 0, target 0
        self.blocks = {}
        self.block_paths = []
        for line in _read(t("blocks.tsv")).splitlines():
            usbdev, path = line.split("\t")
            m = re.match(r"([^/]+)/([^/]+):1\.0/host(\d+)/target\d+:(\d+):(\d+)/\d+:\d+:\d+:(\d+)/block/(\w+)$", path)
            if not m:
                raise ValueError("unexpected block path " + path)
            host, chan, target, lun = int(m.group(3)), int(m.group(4)), int(m.group(5)), int(m.group(6))
            self.block_paths.append((usbdev, host, chan, target, lun, m.group(7)))
            if chan == 0 and target == 0:
                self.blocks[(usbdev, host, lun)] = m.group(7)
        self.mounts = [l.split() for l in _read(t("mounts")).splitlines() if l.strip()]
        self.shared_name = _read(t("shared_name"))
        self.mtimes = {}
        for line in _read(t("mtimes")).splitlines():
            secs, path = line.split(" ", 1)
            self.mtimes[path] = secs
        self.tools = {}
        for tool in os.listdir(t("tools")):
            for dev in os.listdir(t("tools", tool)):
                with open(t("tools", tool, dev), "rb") as f:
                    self.tools[(tool, dev)] = f.read()
        self.security = {}
        for line in _read(t("security.conf")).splitlines():
            if line.strip() and not line.startswith("#"):
                serial, status, hint = line.split()[:3]
                self.security[serial] = (status, "" if hint == "-" else hint)
        self.scsi_hosts = _read(t("scsi_hosts")).split()

    def host_block(self, host, lun):
        for (usbdev, h, l), blk in self.blocks.items():
            if h == host and l == lun:
                return blk
        return ""

    def tool_text(self, tool, dev):
        return self.tools.get((tool, dev), b"").decode("latin-1")

    def tool_status(self, tool, dev):
        """The exit status a tool's run gave (0 where none was recorded)."""
        text = self.tool_text(tool + ".rc", dev).strip()
        return int(text) if text else 0

    def usb_serial(self, usbdev):
        """A USB device's serial as the library keeps it: converted, or None."""
        serial = self.sysfs.get(usbdev, {}).get("serial")
        return "None" if serial is None else fit(convert_serial(serial), 64)

    def usb_device_of_block(self, blk):
        for usbdev, host, chan, target, lun, name in self.block_paths:
            if name == blk:
                return usbdev, host, lun
        return None


def _usb_device_of_host(path):
    """The USB device (1-2.3) a SCSI host's device path passes through, or None:
    the component before the interface (1-2.3:1.0) that holds the host."""
    parts = path.split("/")
    for i in range(1, len(parts)):
        if re.fullmatch(r"\d+-[\d.]+:\d+\.\d+", parts[i]) and parts[i].startswith(parts[i - 1] + ":"):
            return parts[i - 1]
    return None


def _read(path):
    with open(path, encoding="latin-1") as f:
        return f.read()


# ---- text helpers, as the library defines them ---------------------------

def clean_end(s):
    while s and (s[-1].isspace() or ord(s[-1]) < 0x20 or ord(s[-1]) == 0x7F):
        s = s[:-1]
    return s


def convert_char(s):
    return "".join("_" if c in CONVERT_CHARS else c for c in s)


def convert_serial(s):
    out = []
    for i in range(len(s) // 2):
        pair = s[2 * i:2 * i + 2]
        if not re.fullmatch(r"[0-9A-Fa-f]{2}", pair):
            return s
        v = int(pair, 16)
        if v < 0x20 or v > 0x7E:
            return s
        out.append(chr(v))
    return "".join(out)[:127]


def convert_units(kib):
    """The size text, or None when nothing is written (below 1024 KiB)."""
    f32 = lambda x: struct.unpack("f", struct.pack("f", float(x)))[0]
    if kib >= 1048576:
        return "%2.2f GB" % (f32(kib) * 2.0 ** -20)
    if kib >= 1024:
        return "%2.2f MB" % (f32(kib) * 2.0 ** -10)
    return None


def fit(s, width):
    """A text as a fixed field of `width` bytes holds it."""
    return s[:width - 1]


def scanf(fmt, line):
    """C scanf with %d, %x and %s: the values converted before the first failure."""
    vals = []
    i = j = 0
    while i < len(fmt):
        c = fmt[i]
        if c == "%":
            conv = fmt[i + 1]
            i += 2
            while j < len(line) and line[j].isspace():
                j += 1
            if conv in "dx":
                m = re.match(r"[+-]?[0-9]+" if conv == "d" else r"[+-]?(0[xX])?[0-9a-fA-F]+", line[j:])
                if not m:
                    return vals
                vals.append(int(m.group(0), 10 if conv == "d" else 16))
            else:
                m = re.match(r"\S+", line[j:])
                if not m:
                    return vals
                vals.append(m.group(0))
            j += len(m.group(0))
        elif c.isspace():
            while j < len(line) and line[j].isspace():
                j += 1
            i += 1
        else:
            if j >= len(line) or line[j] != c:
                return vals
            i += 1
            j += 1
    return vals


def pieces(text, size):
    """Lines as fgets with a buffer of `size` bytes hands them out."""
    out = []
    for line in text.splitlines(keepends=True):
        while len(line) > size - 1:
            out.append(line[:size - 1])
            line = line[size - 1:]
        out.append(line)
    return out


# ---- records ------------------------------------------------------------

def empty_record():
    r = {f: "" for f in SIMPLE_FIELDS}
    r.update({f: 0 for f in NUMBER_FIELDS})
    r["partitions"] = {}
    return r


USB_STORAGE_DRIVERS = ("uas", "usb-storage")


def usb_storage_host(truth, n):
    """Whether host n is a USB disk's: its proc_name says so, or (UAS hosts,
    whose proc_name reads "(null)" on 6.1) it sits on a USB mass storage
    interface (class 08)."""
    proc_name, _, _, iclass, _ = truth.hosts.get(n, ("", None, "", "", ""))
    return proc_name in USB_STORAGE_DRIVERS or iclass == "08"


def host_scan(truth, table):
    """Hosts 4-1023 in order: a per-host file where the kernel has one, else a
    USB storage host's identity from the USB device that owns it."""
    r = 0
    for n in range(4, 1024):
        if r >= MAX_DEVICES:
            continue
        rec = table[r]
        if n in truth.usb_storage:
            for line in truth.usb_storage[n].splitlines():
                line = clean_end(line)
                if ":" not in line:
                    continue
                key, value = line[:line.index(":")], line[line.index(":") + 2:]
                if "Vendor" in key:
                    rec["manufacturer"] = fit(convert_char(value), 64)
                elif "Product" in key:
                    rec["product"] = fit(convert_char(value), 64)
                elif "Serial Number" in key:
                    rec["serial_num"] = fit(convert_serial(value), 64)
        elif usb_storage_host(truth, n):
            attrs = truth.sysfs.get(truth.hosts[n][1], {})
            rec["manufacturer"] = fit(convert_char(attrs.get("manufacturer", "Unknown")), 64)
            rec["product"] = fit(convert_char(attrs.get("product", "Unknown")), 64)
            rec["serial_num"] = fit(convert_serial(attrs.get("serial", "None")), 64)
        else:
            continue
        rec["host_no"] = n
        rec["map_dev"] = truth.host_block(n, 0)
        rec["total_size"] = truth.part_sizes.get(rec["map_dev"], 0)
        rec["str_size"] = convert_units(rec["total_size"]) or ""
        r += 1


def parse_list(truth, on_interface, on_block=None):
    """Walks the devices list with the library's nine tests; calls
    on_interface(state) at each active interface line while the storage mark
    is set, and lets it clear the mark by returning True."""
    st = dict(bus=0, port=0, dev=0, spd=0, vid=0, pid=0, rel="", manu="", prod="", ser="", ver="",
              mark=False, matched=False)
    for line in pieces(truth.devices_text, 128):
        if "T:" in line:
            if on_block:
                on_block()
            st.update(rel="", manu="", prod="", ser="", ver="", mark=False, matched=False)
        if "Bus=" in line:
            v = scanf("T:  Bus=%d Lev=%d Prnt=%d Port=%d Cnt=%d Dev#=%d Spd=%d  MxCh=%d", line)
            for k, idx in (("bus", 0), ("port", 3), ("dev", 5), ("spd", 6)):
                if len(v) > idx:
                    st[k] = v[idx]
        if "Vendor=" in line:
            v = scanf("P:  Vendor=%x ProdID=%x Rev=%s", line)
            for k, idx in (("vid", 0), ("pid", 1), ("rel", 2)):
                if len(v) > idx:
                    st[k] = v[idx] if k != "rel" else fit(v[idx], 16)
        for word, key, default in (("Manufacturer", "manu", "Generic"), ("Product", "prod", "External")):
            if word in line:
                c = clean_end(line)
                st[key] = fit(convert_char(c[c.index("=") + 1:]), 64) if "=" in c else default
        if "SerialNumber" in line:
            c = clean_end(line)
            if "=" in c:
                st["ser"] = fit(convert_serial(c[c.index("=") + 1:]), 64)
        if "D:  Ver=" in line:
            v = scanf("D:  Ver=%s Cls=", line)
            if v:
                st["ver"] = fit(v[0], 16)
        if "08(stor.)" in line:
            st["mark"] = True
        if "I:*" in line:
            on_interface(st, line)
    return st


def write_usb(rec, st):
    rec.update(bus_num=st["bus"], usb_port=st["port"], dev_num=st["dev"], vendor_id=st["vid"],
               product_id=st["pid"], fw_ver=st["rel"], is_connected="true", usb_version=st["ver"],
               usb_speed=fit("%d" % st["spd"], 16))


def find_record(table, serial, product, claims, block, listed_serials):
    """The record a listed device belongs to. A serial equal to some record's
    wins wherever that record is; only without one does the product text
    decide, among the records of that product whose serial no device of the
    list has: the first not yet taken in this pass whose serial is empty or
    None, else the first not yet taken, else the first. (A record whose serial
    another device has is that device's, wherever it is listed.)"""
    if serial:
        for i, rec in enumerate(table):
            if rec["serial_num"] == serial:
                return i, "serial"
    if not product:
        return -1, None
    candidates = [i for i, rec in enumerate(table)
                  if rec["product"] == product and not (rec["serial_num"] and rec["serial_num"] in listed_serials)]
    free = [i for i in candidates if claims.get(i, block) == block]
    for i in free:
        if table[i]["serial_num"] in ("", "None"):
            return i, "product (a record without serial)"
    if free:
        return free[0], "product"
    if candidates:
        return candidates[0], "product (every record of it taken)"
    return -1, None


def listed_serials(truth):
    """The serials of every device of the list, as the correlation reads them."""
    serials = set()
    for line in pieces(truth.devices_text, 128):
        if "SerialNumber" in line:
            c = clean_end(line)
            if "=" in c:
                serials.add(fit(convert_serial(c[c.index("=") + 1:]), 64))
    return serials


def correlate(truth, table, house_vendor, dual_product, notes):
    special = {}
    count = {"unmatched": 0, "index": 0, "block": 0}
    claims = {}
    serials = listed_serials(truth)

    def attempt(st, line):
        if not st["mark"]:
            return
        i, how = find_record(table, st["ser"], st["prod"], claims, count["block"], serials)
        if i >= 0:
            if how != "serial":
                notes.append("list device bus %d dev %d (serial '%s') took record %d by %s"
                             % (st["bus"], st["dev"], st["ser"], i, how))
            count["index"] = i
            claims[i] = count["block"]
            st["matched"] = True
            write_usb(table[i], st)
            st["mark"] = False
            return
        if st["matched"]:
            write_usb(table[count["index"]], st)
            st["mark"] = False
            return
        if count["unmatched"] == 0:
            write_usb(special, st)
        count["unmatched"] += 1

    def on_line(st, line):
        attempt(st, line)

    parse_list(truth, on_line, on_block=lambda: count.__setitem__("block", count["block"] + 1))
    if count["unmatched"] == 1:
        for rec in table:
            if rec["vendor_id"] == 0:
                for f in ("vendor_id", "product_id", "bus_num", "usb_port", "dev_num", "fw_ver",
                          "is_connected", "usb_version", "usb_speed"):
                    rec[f] = special[f]
                break
    for i in range(MAX_DEVICES):
        rec = table[i]
        if rec["vendor_id"] == house_vendor and rec["product_id"] == dual_product and rec["second_disk"] == 0:
            add_second_disk(truth, table, i)


def add_second_disk(truth, table, index):
    # The appliance's own hosts (0 to 3) are never an enclosure's.
    if table[index]["host_no"] < 4:
        return
    name = fit(truth.host_block(table[index]["host_no"], 1), 8)
    if not name or any(r["map_dev"] == name for r in table):
        return
    for j, rec in enumerate(table):
        if not rec["map_dev"] and not rec["manufacturer"] and not rec["product"] \
                and rec["vendor_id"] == 0 and rec["product_id"] == 0:
            src = table[index]
            for f in ("map_dev", "manufacturer", "product", "serial_num", "fw_ver", "usb_version",
                      "lock_state", "password_hint", "usb_speed", "is_connected", "str_size",
                      "share_base", "bus_num", "dev_num", "usb_port", "product_id", "vendor_id",
                      "support_pwm"):
                rec[f] = src[f]
            rec["map_dev"] = name
            rec["total_size"] = truth.part_sizes.get(name, 0)
            rec["str_size"] = convert_units(rec["total_size"]) or ""
            rec["second_disk"] = 1
            return


def usb_index(table, bus, dev):
    for i, rec in enumerate(table):
        if rec["bus_num"] == bus and rec["dev_num"] == dev:
            return i
    return -1


def walk(truth, table, bus):
    def storage(name):
        attrs = truth.sysfs[name]
        i = usb_index(table, int(attrs["busnum"]), int(attrs["devnum"]))
        if i < 0 or table[i]["map_dev"]:
            return
        rec = table[i]
        rec["usb_speed"] = fit(clean_end(attrs.get("speed", "")), 16)
        rec["usb_version"] = fit(clean_end(attrs.get("version", "")), 16)
        for h in range(2, 1024):
            blk = truth.blocks.get((name, h, 0))
            if blk:
                rec["map_dev"] = fit(blk, 8)
                rec["total_size"] = truth.part_sizes.get(rec["map_dev"], 0)
                rec["str_size"] = convert_units(rec["total_size"]) or ""
                return

    for p in range(1, 14):
        name = "%d-%d" % (bus, p)
        if name not in truth.sysfs:
            continue
        product = truth.sysfs[name].get("product")
        if product is None and "idProduct" not in truth.sysfs[name]:
            raise ValueError("device %s was not ready when the truth was taken" % name)
        if product is not None and "hub" in product.lower():
            for q in range(1, 17):
                if "%s.%d" % (name, q) in truth.sysfs:
                    storage("%s.%d" % (name, q))
        else:
            storage(name)


def is_mounted(truth, pattern):
    return bool(pattern) and any(m[0] != "rootfs" and pattern in m[0] for m in truth.mounts)


def share_line(truth, part):
    for line in pieces(truth.shared_name, 64):
        v = scanf("%s = %s", clean_end(line))
        if len(v) < 2:
            continue
        share, mount = v
        if "USB" in mount and len(mount) > 5 and mount[5:] == part[2:]:
            return share, mount
    return None


def label_of(truth, dev):
    line = truth.tool_text("blkid-LABEL", dev).split("\n")[0][:255]
    if not line:
        return "N/A"
    label = line[line.index('"') + 1:line.rindex('"')] if line.count('"') >= 2 else ""
    return "N/A" if set(label) & BAD_LABEL_CHARS else label


def fs_type_of(truth, dev):
    line = truth.tool_text("blkid", dev).split("\n")[0][:255]
    at = line.find(" TYPE=")
    if at < 0 or '"' not in line[at + 7:]:
        return "unknown"
    rest = line[at + 7:]
    return rest[:rest.index('"')]


def partition_scan(truth, table):
    for rec in table:
        if not rec["map_dev"]:
            continue
        k = 0
        for words in truth.partitions:
            if len(words) != 4 or rec["map_dev"] not in words[3]:
                continue
            name = words[3]
            hit = share_line(truth, name)
            if hit:
                share, mount = hit
                if not rec["share_base"]:
                    if len(name) == 3:
                        rec["share_base"] = share
                    elif "-" in share:
                        rec["share_base"] = share[:share.rindex("-")]
                path = "/mnt/USB/" + mount
                rec["partitions"][k] = {
                    "part_dev": fit(name, 8), "share_name": share, "base_path": path,
                    "mounted_date": truth.mtimes.get(path, "?"), "label": label_of(truth, name),
                    "fs_type": fs_type_of(truth, name), "size": int(words[2]),
                }
            k += 1
            if k >= MAX_PARTITIONS:
                break


def lock_scan(truth, table):
    for rec in table:
        if not rec["map_dev"]:
            continue
        line = truth.tool_text("kerrow-status", rec["map_dev"]).split("\n")[0][:127]
        if "[0]" in line:
            state = "unlocked" if rec.get("passwd") or is_mounted(truth, rec["map_dev"]) else "security_off"
        elif any(c in line for c in ("[1]", "[-2]", "[-3]", "[-4]")):
            state = "locked"
        else:
            state = "unsupported"
        rec["lock_state"] = state
        if state != "unsupported":
            raw = truth.tools.get(("kerrow-gethint", rec["map_dev"]), b"")[:256]
            hint = ""
            for u in range(0, len(raw) - 1, 2):
                if raw[u] == 0:
                    break
                hint += chr(raw[u])
            rec["password_hint"] = fit(hint, 64)


def reports_field(text, field):
    for line in text.splitlines():
        line = clean_end(line)
        if field in line and field + " not found in Power condition mode page" not in line:
            words = line.split()
            if words and words[0] == field:
                return True
    return False


def pwm_scan(truth, table, house_vendor, calls):
    """The sleep probe, and in `calls` the sdparm command lines it runs. An
    sdparm that no longer knows the field SCT (exit 1, nothing on standard
    output) is asked once more by the field's current name, SZCT."""
    for rec in table:
        if not rec["map_dev"]:
            continue
        if rec["vendor_id"] != house_vendor and rec["total_size"] <= 100 * 2 ** 32:
            continue
        dev = rec["map_dev"]
        calls.append("-g SCT /dev/" + dev)
        if reports_field(truth.tool_text("sdparm", dev), "SCT"):
            rec["support_pwm"] = 1
        elif truth.tool_status("sdparm", dev) == 1 and not truth.tool_text("sdparm", dev).strip():
            calls.append("-g SZCT /dev/" + dev)
            if reports_field(truth.tool_text("sdparm-SZCT", dev), "SZCT"):
                rec["support_pwm"] = 1


def full_scan(truth, house_vendor, dual_product, sdparm_calls=None):
    """The records of `quarn scan`: discovery, partitions, lock state, sleep probe."""
    notes = []
    sdparm_calls = [] if sdparm_calls is None else sdparm_calls
    table = [empty_record() for _ in range(MAX_DEVICES)]
    host_scan(truth, table)
    correlate(truth, table, house_vendor, dual_product, notes)
    walk(truth, table, 1)
    walk(truth, table, 2)
    partition_scan(truth, table)
    lock_scan(truth, table)
    pwm_scan(truth, table, house_vendor, sdparm_calls)
    return table, notes


def mfg_scan(truth):
    """The records of the manufacturing scan: the list alone, then the walk."""
    table = [empty_record() for _ in range(MAX_DEVICES)]
    counter = {"r": 0}

    def create(st, line):
        if st["mark"] and counter["r"] < MAX_DEVICES:
            rec = table[counter["r"]]
            write_usb(rec, st)
            rec.update(manufacturer=st["manu"], product=st["prod"], serial_num=st["ser"])
            counter["r"] += 1
        st["mark"] = False

    parse_list(truth, create)
    walk(truth, table, 1)
    walk(truth, table, 2)
    return table


def report_revision(rec, house_vendor):
    """The revision the report writes (and leaves in the record)."""
    fw = rec["fw_ver"]
    if rec["vendor_id"] == house_vendor and len(fw) >= 3 and fw[2] == ".":
        fw = fw[0] + fw[2] + fw[1] + fw[3:]
    return fw
