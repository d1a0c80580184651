#!/usr/bin/env python3
"""quarn run as a person or a script runs it: on copies of the sample
appliance and on small hand-made roots. Outputs are read with real parsers.

Environment: QUARN (the program), QUARN_SOURCE_DIR (the repository).
"""
import base64
import json
import os
import pty
import re
import select
import signal
import shutil
import subprocess
import sys
import tempfile
import termios
import time
import unittest
import xml.etree.ElementTree as ET

import jsonschema

QUARN = os.environ.get("QUARN", "quarn")
SOURCE = os.environ.get("QUARN_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
EXAMPLE = os.path.join(SOURCE, "examples", "appliance")
STANDINS = os.path.join(SOURCE, "examples", "tools")
PREPARE = os.path.join(SOURCE, "scripts", "prepare-example.sh")
with open(os.path.join(SOURCE, "docs", "quarn.schema.json")) as schema_file:
    SCHEMA = jsonschema.Draft202012Validator(json.load(schema_file))


def load_json(text):
    """Every document quarn prints is held to the published schema."""
    doc = json.loads(text)
    SCHEMA.validate(doc)
    return doc


def run(*args, stdin=b"", env=None):
    full_env = dict(os.environ)
    full_env.pop("QUARN_SYSROOT", None)
    full_env.update(env or {})
    return subprocess.run([QUARN, *args], input=stdin, capture_output=True, env=full_env, timeout=120)


def build_ids():
    out = run("--version").stdout.decode()
    ids = dict(line.split(": ", 1) for line in out.splitlines() if ": " in line)
    return ids["house vendor id"] + ":" + ids["two-disk enclosure product id"]


def prepare_example(dest):
    subprocess.run(["bash", PREPARE, "--ids", build_ids(), EXAMPLE, dest], check=True)
    return dest


def write(root, path, content, mode="w"):
    full = os.path.join(root, path.lstrip("/"))
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, mode) as f:
        f.write(content)


class TempDir(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="quarn-cli-")
        self.addCleanup(shutil.rmtree, self.tmp, True)


class ExampleScan(TempDir):
    """The full pass on the sample appliance shows every feature."""

    # map_dev: (manufacturer, product, serial, bus/port, speed, lock, sleep, second, shares)
    EXPECTED = {
        "sdb": ("ACME", "USB_3_0_Disk", "NAS1001", (2, 0), 5000, "unlocked", False, False,
                [("sdb1", "Photos-1", "PHOTOS", "vfat", "/mnt/USB/USB1_b1"),
                 ("sdb2", "Photos-2", "BACKUP", "ext4", "/mnt/USB/USB1_b2")]),
        "sdd": ("Tarsk", "Corvana_Duo", "TD2024000117", (2, 1), 5000, "unsupported", True, False,
                [("sdd1", "DuoA-1", "DUO_A", "vfat", "/mnt/USB/USB2_d1")]),
        "sde": ("Tarsk", "Corvana_Duo", "TD2024000117", (2, 1), 5000, "unsupported", True, True,
                [("sde1", "DuoB-1", "DUO_B", "ext4", "/mnt/USB/USB2_e1")]),
        "sdf": ("Vaultline", "Secure_Drive", "VL0042A7", (1, 1), 480, "locked", False, False, []),
        "sdg": ("GoPro", "HERO", "C3221324567890", (1, 2), 480, "unsupported", False, False, []),
        # Behind the hub, on the UAS driver: no per-host file, so its texts
        # come from the USB device above its SCSI host in sysfs.
        "sdc": ("Brightwell", "Portable_Drive", "0123456789AB", (1, 2), 480, "unsupported", False, False,
                [("sdc", "Backup", "ARCHIVE", "ext4", "/mnt/USB/USB1_c")]),
    }

    def setUp(self):
        super().setUp()
        self.root = prepare_example(os.path.join(self.tmp, "root"))

    def scan(self, fmt, *extra):
        result = run("scan", "--root", self.root, "--tools", STANDINS, "--format", fmt, *extra)
        self.assertEqual(result.returncode, 0, result.stderr)
        # Status lines go with the views for people; documents for programs come alone.
        if fmt in ("json", "xml", "pairs"):
            self.assertEqual(result.stderr, b"")
        self.stderr = result.stderr.decode()
        return result.stdout.decode()

    def test_json_holds_every_disk_of_the_sample(self):
        doc = load_json(self.scan("json"))
        self.assertEqual(doc["report"], {"path": os.path.join(self.root, "var/www/xml/usb_info.xml"),
                                         "status": "written"})
        self.assertEqual((doc["schema_version"], doc["errors"], doc["warnings"]), (1, [], []))
        disks = {d["map_dev"]: d for d in doc["disks"]}
        self.assertEqual(set(disks), set(self.EXPECTED))
        for dev, (vendor, product, serial, port, speed, lock, sleep, second, shares) in self.EXPECTED.items():
            with self.subTest(dev=dev):
                d = disks[dev]
                self.assertEqual((d["vendor"], d["model"], d["serial"]), (vendor, product, serial))
                self.assertEqual((d["bus"], d["usb_port"], d["usb_speed"]), (*port, speed))
                self.assertEqual((d["lock_state"], d["support_pwm"], d["second_disk"]), (lock, sleep, second))
                got = [(p["part_dev"], p["share_name"], p["label"], p["fs_type"], p["base_path"])
                       for p in d["partitions"]]
                self.assertEqual(got, shares)
        self.assertEqual(disks["sdf"]["password_hint"], "blue sky")
        self.assertNotIn("passwd", json.dumps(doc))

    def test_xml_is_the_report_file_and_parses(self):
        text = self.scan("xml")
        with open(os.path.join(self.root, "var/www/xml/usb_info.xml")) as f:
            self.assertEqual(text, f.read())
        config = ET.fromstring(text)
        self.assertEqual(sorted(u.findtext("map_dev") for u in config.findall("usb")), sorted(self.EXPECTED))
        camera = [u for u in config.findall("usb") if u.findtext("vendor_id") == "2672"]
        self.assertEqual(camera[0].findtext("device_name"), "GoPro Camera")
        if shutil.which("xmllint"):
            lint = subprocess.run(["xmllint", "--noout", "-"], input=text.encode(), capture_output=True)
            self.assertEqual(lint.returncode, 0, lint.stderr)

    def test_table_shows_disks_shares_and_where_the_report_is(self):
        columns = "NAME,SERIAL,LOCK,SHARE,LABEL,FSTYPE,MOUNTPOINT"
        table = self.scan("table", "-o", columns)
        lines = table.splitlines()
        self.assertEqual(lines[0].split(), columns.split(","))
        for dev, expected in self.EXPECTED.items():
            row = next(line for line in lines if line.startswith(dev + " "))
            self.assertIn(expected[5], row)
            for part, share, label, fs, path in expected[8]:
                share_row = next(line for line in lines if " " + share + " " in line)
                self.assertEqual(share_row.split(), [share_row.split()[0], share, label, fs, path])
                self.assertTrue(share_row.split()[0].endswith(part))
        self.assertIn("report written to " + os.path.join(self.root, "var/www/xml/usb_info.xml"), self.stderr)

    def test_the_repository_tree_is_left_alone(self):
        before = subprocess.run(["git", "-C", SOURCE, "status", "--porcelain", "examples"],
                                capture_output=True).stdout
        self.scan("table")
        after = subprocess.run(["git", "-C", SOURCE, "status", "--porcelain", "examples"],
                               capture_output=True).stdout
        self.assertEqual(before, after)


class Views(unittest.TestCase):
    """Each output flag on the sample appliance."""

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="quarn-cli-")
        cls.root = prepare_example(os.path.join(cls.tmp, "root"))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, True)

    def scan(self, *args, status=0):
        result = run("scan", "--root", self.root, "--tools", STANDINS, *args)
        self.assertEqual(result.returncode, status, result.stderr)
        return result

    def pairs(self, text):
        return [dict((k, re.sub(r"\\(.)", r"\1", v)) for k, v in re.findall(r'(\w+)="((?:[^"\\]|\\.)*)"', line))
                for line in text.splitlines()]

    def test_output_chooses_the_columns_and_list_columns_names_them(self):
        listed = run("scan", "--list-columns")
        self.assertEqual(listed.returncode, 0)
        names = [line.split()[0] for line in listed.stdout.decode().splitlines()]
        self.assertIn("VID:PID", names)
        out = self.scan("-o", ",".join(names)).stdout.decode()
        self.assertEqual(out.splitlines()[0].split(), names)
        out = self.scan("--output", "name,vid:pid,path", "sdc").stdout.decode().splitlines()
        self.assertEqual(out[0].split(), ["NAME", "VID:PID", "PATH"])
        self.assertEqual(out[1].split(), ["sdc", "3a51:0c20", "1-1.3"])
        bad = self.scan("-o", "NAME,NOPE", status=2)
        self.assertIn(b"NOPE", bad.stderr)
        self.assertEqual(bad.stdout, b"")

    def test_pairs_hold_one_disk_or_share_a_line(self):
        result = self.scan("-P", "-o", "NAME,TYPE,SERIAL,PATH,MOUNTPOINT,VID:PID", "sdb")
        self.assertEqual(result.stderr, b"")
        rows = self.pairs(result.stdout.decode())
        self.assertEqual(rows, [
            {"NAME": "sdb", "TYPE": "disk", "SERIAL": "NAS1001", "PATH": "2-1", "MOUNTPOINT": "", "VID_PID": "3c4d:5a01"},
            {"NAME": "sdb1", "TYPE": "part", "SERIAL": "", "PATH": "", "MOUNTPOINT": "/mnt/USB/USB1_b1", "VID_PID": ""},
            {"NAME": "sdb2", "TYPE": "part", "SERIAL": "", "PATH": "", "MOUNTPOINT": "/mnt/USB/USB1_b2", "VID_PID": ""}])
        self.assertEqual(self.scan("--format", "pairs", "sdb", "-o", "NAME").stdout, result.stdout.split(b" ")[0] + b"\n" +
                         b'NAME="sdb1"\nNAME="sdb2"\n')

    def test_noheadings_bytes_and_width(self):
        plain = self.scan().stdout.decode().splitlines()
        bare = self.scan("-n").stdout.decode().splitlines()
        self.assertTrue(plain[0].startswith("NAME "))
        self.assertEqual([line.split()[0] for line in bare], [line.split()[0] for line in plain[1:]])
        for line in plain:
            self.assertLessEqual(len(line), 80, line)
        doc = load_json(self.scan("-J").stdout)
        sizes = {d["map_dev"]: d["size_bytes"] for d in doc["disks"]}
        rows = self.scan("-nb", "-o", "NAME,SIZE,TYPE").stdout.decode().splitlines()
        got = {r.split()[0]: int(r.split()[1]) for r in rows if r.split()[2] == "disk"}
        self.assertEqual(got, sizes)
        self.assertIn("931.5GiB", self.scan("-o", "SIZE", "sdb").stdout.decode())
        self.assertIn("931.51 GB", self.scan("-o", "SIZETEXT", "sdb").stdout.decode())

    def test_status_lines_go_to_stderr(self):
        result = self.scan()
        self.assertNotIn(b"records", result.stdout)
        self.assertIn(b"6 records under", result.stderr)
        self.assertIn(b"report written to", result.stderr)

    def test_json_flag_is_the_json_format(self):
        a, b = load_json(self.scan("-J").stdout), load_json(self.scan("--format", "json").stdout)
        self.assertEqual(a, b)
        self.assertEqual({d["map_dev"]: d["usb_path"] for d in a["disks"]},
                         {"sdb": "2-1", "sdd": "2-2", "sde": "2-2", "sdf": "1-2", "sdg": "1-3", "sdc": "1-1.3"})

    def test_tree_goes_from_bus_through_hub_and_port_to_shares(self):
        tree = self.scan("--tree").stdout.decode().splitlines()
        self.assertEqual(tree[0], "bus 1")
        text = "\n".join(tree)
        hub = next(i for i, line in enumerate(tree) if line.endswith("port 1: 1-1 hub"))
        self.assertTrue(tree[hub + 1].endswith("port 3: 1-1.3"))
        self.assertRegex(tree[hub + 2], r"^.  +\S+ sdc  465\.8GiB  3a51:0c20")
        self.assertRegex(tree[hub + 3], r"\S+ sdc  465\.8GiB  ext4  ARCHIVE  /mnt/USB/USB1_c$")
        # Both disks of the enclosure hang off its one port.
        port = next(i for i, line in enumerate(tree) if line.endswith("port 2: 2-2"))
        self.assertEqual([line.split()[1] for line in tree[port + 1:] if "TD2024000117" in line], ["sdd", "sde"])
        self.assertIn("bus 2", text)

    def test_named_disks_limit_every_output_and_unknown_names_fail(self):
        doc = load_json(self.scan("-J", "TD2024000117", "sdf").stdout)
        self.assertEqual([d["map_dev"] for d in doc["disks"]], ["sdd", "sdf", "sde"])
        table = self.scan("-n", "-o", "NAME,TYPE", "sdf").stdout.decode().split()
        self.assertEqual(table, ["sdf", "disk"])
        missing = self.scan("-J", "sdb", "nosuch", status=1)
        doc = load_json(missing.stdout)
        self.assertEqual([d["map_dev"] for d in doc["disks"]], ["sdb"])
        self.assertEqual(len(doc["errors"]), 1)
        self.assertIn("nosuch", doc["errors"][0])
        self.assertIn(b"quarn: no disk nosuch", missing.stderr)
        self.assertEqual(self.scan("--format", "xml", "sdb", status=2).stdout, b"")

    def test_option_values_are_never_options(self):
        result = run("scan", "--root", "--format", "json")
        self.assertEqual(result.returncode, 2)
        self.assertEqual(result.stdout, b"")
        self.assertIn(b"--root needs a value", result.stderr)
        result = run("scan", "-r", "-J")
        self.assertEqual(result.returncode, 2)


class MfgScan(TempDir):
    def test_records_come_from_the_usb_list_in_list_order(self):
        root = prepare_example(os.path.join(self.tmp, "root"))
        result = run("mfg-scan", "--root", root, "--format", "json")
        self.assertEqual(result.returncode, 0, result.stderr)
        doc = load_json(result.stdout)
        self.assertEqual([d["map_dev"] for d in doc["disks"]], ["sdc", "sdf", "sdg", "sdb", "sdd"])
        self.assertEqual(doc["disks"][0]["vendor"], "Brightwell")
        self.assertTrue(all(d["lock_state"] is None and not d["second_disk"] for d in doc["disks"]))
        self.assertIsNone(doc["report"])

    def test_has_no_xml_report(self):
        result = run("mfg-scan", "--format", "xml")
        self.assertEqual(result.returncode, 2)
        self.assertTrue(result.stderr.startswith(b"quarn: "))


class HostileTexts(TempDir):
    """Device texts with quotes, markup, escapes and bytes that are not UTF-8."""

    SERIAL = b'a"b\\c<d>&e\xff'

    def setUp(self):
        super().setUp()
        r = self.root = os.path.join(self.tmp, "root")
        write(r, "/proc/scsi/usb-storage/4",
              b"   Host scsi4: usb-storage\n       Vendor: Evil\x1b[2J\n      Product: Disk\n"
              b"Serial Number: " + self.SERIAL + b"\n", "wb")
        os.makedirs(os.path.join(r, "sys/class/scsi_host/host4/device/target4:0:0/4:0:0:0/block/sdb"))
        write(r, "/proc/partitions", "major minor  #blocks  name\n\n   8       16    1048576 sdb\n")
        write(r, "/etc/mtab", "/dev/sdb /mnt/USB/USB1_b ext4 rw 0 0\n")
        os.makedirs(os.path.join(r, "var/www/xml"))
        os.makedirs(os.path.join(r, "tmp"))

    def test_json_and_xml_parse_and_keep_the_text(self):
        result = run("scan", "--root", self.root, "--format", "json")
        self.assertEqual(result.returncode, 0, result.stderr)
        disk = load_json(result.stdout)["disks"][0]
        # The byte that is not UTF-8 reads as the report has it.
        self.assertEqual(disk["serial"], 'a"b\\c<d>&e\ufffd')
        xml = run("scan", "--root", self.root, "--format", "xml")
        self.assertEqual(xml.returncode, 0, xml.stderr)
        self.assertEqual(ET.fromstring(xml.stdout).find("usb").findtext("SN"), disk["serial"])

    def test_table_never_sends_control_characters_to_the_terminal(self):
        result = run("scan", "--root", self.root, "-o", "NAME,VENDOR,SERIAL")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertNotIn(b"\x1b", result.stdout)
        self.assertIn(b"Evil?", result.stdout)


class Unlock(TempDir):
    PASSWORD = "Tr0ub4dor&3"

    def setUp(self):
        super().setUp()
        self.root = prepare_example(os.path.join(self.tmp, "root"))

    def unlock(self, *extra, stdin=None):
        data = (self.PASSWORD + "\n").encode() if stdin is None else stdin
        return run("unlock", "--root", self.root, "--tools", STANDINS, "--dev", "sdf", "--serial", "VL0042A7",
                   "--debug", *extra, stdin=data)

    def read(self, path):
        with open(os.path.join(self.root, path.lstrip("/")), "rb") as f:
            return f.read()

    def assert_not_shown(self, result):
        for stream in (result.stdout, result.stderr):
            self.assertNotIn(self.PASSWORD.encode(), stream)
            self.assertNotIn(base64.b64encode(self.PASSWORD.encode()), stream)

    def test_remembered_password_is_stored_encoded_and_never_shown(self):
        result = self.unlock("--remember", "--auto-mount", "1")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assert_not_shown(result)
        store = self.read("/etc/usb_unlocking_passwd.conf").decode()
        self.assertEqual(store, "VL0042A7 : 1 : " + base64.b64encode(self.PASSWORD.encode()).decode() + "\n")
        self.assertEqual(self.read("/usr/local/config/usb_unlocking_passwd.conf").decode(), store)
        self.assertEqual(self.read("/tmp/usb_add_dev"), b"sdf")
        self.assertTrue(os.path.exists(os.path.join(self.root, "tmp/usb_hotplug_event")))
        # The next pass loads the password into the table: still never shown.
        for fmt in ("table", "json", "xml"):
            scan = run("scan", "--root", self.root, "--tools", STANDINS, "--format", fmt, "--debug")
            self.assertEqual(scan.returncode, 0, scan.stderr)
            self.assert_not_shown(scan)

    def test_one_time_password_is_handed_over_as_given(self):
        result = self.unlock()
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assert_not_shown(result)
        self.assertEqual(self.read("/tmp/unlocking_passwd"), self.PASSWORD.encode())
        self.assertFalse(os.path.exists(os.path.join(self.root, "etc/usb_unlocking_passwd.conf")))
        self.assertEqual(self.read("/tmp/usb_add_dev"), b"sdf")

    def test_terminal_input_is_not_echoed(self):
        master, slave = pty.openpty()
        proc = subprocess.Popen([QUARN, "unlock", "--root", self.root, "--tools", STANDINS, "--dev", "sdf",
                                 "--serial", "VL0042A7"], stdin=slave, stdout=slave, stderr=slave)
        os.close(slave)
        seen = b""
        deadline = time.time() + 20
        while b"(not shown)" not in seen and time.time() < deadline:
            if select.select([master], [], [], 1)[0]:
                seen += os.read(master, 4096)
        os.write(master, (self.PASSWORD + "\n").encode())
        while time.time() < deadline:
            if not select.select([master], [], [], 1)[0]:
                if proc.poll() is not None:
                    break
                continue
            try:
                chunk = os.read(master, 4096)
            except OSError:
                break
            if not chunk:
                break
            seen += chunk
        self.assertEqual(proc.wait(timeout=20), 0, seen)
        os.close(master)
        self.assertIn(b"Password for disk VL0042A7", seen)
        self.assertNotIn(self.PASSWORD.encode(), seen)
        self.assertEqual(self.read("/tmp/unlocking_passwd"), self.PASSWORD.encode())

    def test_endless_input_without_a_line_end_is_refused_at_the_bound(self):
        for source, why in (("/dev/zero", b"NUL byte"), (None, b"longer than 1023 bytes")):
            with self.subTest(source=source):
                args = [QUARN, "unlock", "--root", self.root, "--tools", STANDINS, "-d", "sdf", "-s", "VL0042A7"]
                if source:
                    with open(source, "rb") as endless:
                        result = subprocess.run(args, stdin=endless, capture_output=True, timeout=60)
                else:
                    result = subprocess.run(args, input=b"x" * 100000, capture_output=True, timeout=60)
                self.assertEqual(result.returncode, 1)
                self.assertIn(why, result.stderr)
                self.assertFalse(os.path.exists(os.path.join(self.root, "tmp/usb_add_dev")))

    def test_failure_names_what_failed(self):
        # The store cannot be replaced: nothing was signalled, and the message says so.
        os.makedirs(os.path.join(self.root, "etc/usb_unlocking_passwd.conf"))
        result = self.unlock("--remember")
        self.assertEqual(result.returncode, 1)
        self.assertRegex(result.stderr.decode(), r"(?m)^quarn: the password could not be stored in .*usb_unlocking_passwd.conf")
        self.assertNotIn(b"hot-plug", result.stderr)
        # The one-time file cannot be written.
        os.makedirs(os.path.join(self.root, "tmp/unlocking_passwd"))
        result = self.unlock()
        self.assertEqual(result.returncode, 1)
        self.assertRegex(result.stderr.decode(), r"(?m)^quarn: the password could not be handed over in .*/tmp/unlocking_passwd")
        self.assertFalse(os.path.exists(os.path.join(self.root, "tmp/usb_add_dev")))

    def test_echo_is_off_again_after_a_stop_and_continue(self):
        master, slave = pty.openpty()
        proc = subprocess.Popen([QUARN, "unlock", "--root", self.root, "--tools", STANDINS, "--dev", "sdf",
                                 "--serial", "VL0042A7"], stdin=slave, stdout=slave, stderr=slave,
                                process_group=0)
        seen = b""
        deadline = time.time() + 20

        def read_until(predicate):
            nonlocal seen
            while not predicate() and time.time() < deadline:
                if select.select([master], [], [], 0.2)[0]:
                    seen += os.read(master, 4096)

        def echo_on():
            return bool(termios.tcgetattr(slave)[3] & termios.ECHO)

        read_until(lambda: b"(not shown)" in seen)
        self.assertFalse(echo_on())
        proc.send_signal(signal.SIGTSTP)
        read_until(lambda: echo_on())
        self.assertTrue(echo_on(), "echo is given back while stopped")
        proc.send_signal(signal.SIGCONT)
        read_until(lambda: not echo_on())
        self.assertFalse(echo_on(), "echo is off again once continued")
        os.write(master, (self.PASSWORD + "\n").encode())
        self.assertEqual(proc.wait(timeout=20), 0)
        read_until(lambda: b"signalled" in seen)
        os.close(slave)
        os.close(master)
        self.assertNotIn(self.PASSWORD.encode(), seen)
        self.assertEqual(self.read("/tmp/unlocking_passwd"), self.PASSWORD.encode())

    def test_refusals_leave_everything_untouched(self):
        long_password = ("x" * 46 + "\n").encode()
        cases = [
            (["--password", self.PASSWORD], None, 2),
            (["--passwd=" + self.PASSWORD], None, 2),
            ([self.PASSWORD], None, 2),
            (["--remember"], long_password, 1),
            ([], b"", 1),
            ([], b"\n", 1),
        ]
        for extra, stdin, status in cases:
            with self.subTest(extra=extra, stdin=stdin):
                result = self.unlock(*extra, stdin=stdin)
                self.assertEqual(result.returncode, status)
                self.assertTrue(result.stderr.startswith(b"quarn: "), result.stderr)
                self.assertEqual(result.stdout, b"")
                self.assert_not_shown(result)
                self.assertFalse(os.path.exists(os.path.join(self.root, "tmp/usb_add_dev")))
                self.assertFalse(os.path.exists(os.path.join(self.root, "etc/usb_unlocking_passwd.conf")))

    def test_options_that_would_break_the_store_are_refused(self):
        cases = [
            ["--serial", "VL00 42A7", "--dev", "sdf"],
            ["--serial", "VL0042A7", "--dev", "/dev/sdf"],
            ["--serial", "VL0042A7", "--dev", "sdf;reboot"],
            ["--serial", "VL0042A7", "--dev", "sdf", "--auto-mount", "twelve-chars"],
            ["--serial", "VL0042A7"],
        ]
        for args in cases:
            with self.subTest(args=args):
                result = run("unlock", "--root", self.root, *args, stdin=b"pw\n")
                self.assertEqual(result.returncode, 2)
                self.assertTrue(result.stderr.startswith(b"quarn: "), result.stderr)
                self.assertFalse(os.path.exists(os.path.join(self.root, "tmp/usb_add_dev")))


class Snapshot(TempDir):
    def setUp(self):
        super().setUp()
        self.source = prepare_example(os.path.join(self.tmp, "source"))
        self.dest = os.path.join(self.tmp, "snap")

    def snapshot(self, source=None):
        result = run("snapshot", "--from", source or self.source, self.dest)
        self.assertEqual(result.returncode, 0, result.stderr)
        return result.stdout.decode()

    def scan_json(self, root):
        result = run("scan", "--root", root, "--tools", STANDINS, "--format", "json")
        self.assertEqual(result.returncode, 0, result.stderr)
        return load_json(result.stdout)["disks"]

    def test_replay_of_a_capture_sees_what_the_system_showed(self):
        # Round trip: the tools' answers travel in the capture, so its scan
        # with the stand-ins quarn ships equals the sample's, field for field.
        write(self.source, "/etc/usb_unlocking_passwd.conf", "VL0042A7 : 0 : c2VjcmV0\n")
        result = run("snapshot", "--from", self.source, "--tools", STANDINS, self.dest)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertFalse(os.path.lexists(os.path.join(self.dest, "etc/usb_unlocking_passwd.conf")))
        original = self.scan_json(self.source)
        scan = run("scan", "--root", self.dest, "--format", "json")
        self.assertEqual(scan.returncode, 0, scan.stderr)
        self.assertEqual(scan.stderr, b"")
        replayed = load_json(scan.stdout)["disks"]
        self.assertEqual(replayed, original)
        # The sample shows every feature, so the equality covers each kind of answer.
        by_dev = {d["map_dev"]: d for d in original}
        self.assertEqual((by_dev["sdf"]["lock_state"], by_dev["sdf"]["password_hint"]), ("locked", "blue sky"))
        self.assertTrue(by_dev["sdd"]["support_pwm"])
        self.assertEqual([(p["label"], p["fs_type"]) for p in by_dev["sdb"]["partitions"]],
                         [("PHOTOS", "vfat"), ("BACKUP", "ext4")])

    def test_layout_and_links_are_kept_inside_the_capture(self):
        self.snapshot()
        host = os.path.join(self.dest, "sys/class/scsi_host/host6")
        self.assertTrue(os.path.islink(host))
        self.assertFalse(os.readlink(host).startswith("/"))
        self.assertTrue(os.path.realpath(host).startswith(os.path.realpath(self.dest) + "/"))
        self.assertEqual(os.listdir(os.path.join(host, "device/target6:0:0/6:0:0:1/block")), ["sde"])
        self.assertEqual(sorted(os.listdir(os.path.join(self.dest, "sys/class/scsi_host"))),
                         sorted(os.listdir(os.path.join(self.source, "sys/class/scsi_host"))))
        for link in os.listdir(os.path.join(self.dest, "sys/bus/usb/devices")):
            self.assertTrue(os.path.islink(os.path.join(self.dest, "sys/bus/usb/devices", link)))
        with open(os.path.join(self.source, "proc/bus/usb/devices")) as a, \
                open(os.path.join(self.dest, "proc/bus/usb/devices")) as b:
            self.assertEqual(a.read(), b.read())

    def test_mount_table_link_is_stored_as_its_content(self):
        with open(os.path.join(self.source, "etc/mtab")) as f:
            mounts = f.read()
        write(self.source, "/proc/self/mounts", mounts)
        os.remove(os.path.join(self.source, "etc/mtab"))
        os.symlink("/proc/self/mounts", os.path.join(self.source, "etc/mtab"))
        self.snapshot()
        mtab = os.path.join(self.dest, "etc/mtab")
        self.assertFalse(os.path.islink(mtab))
        with open(mtab) as f:
            self.assertEqual(f.read(), mounts)

    def test_debugfs_list_is_stored_in_place_of_the_missing_proc_list(self):
        with open(os.path.join(self.source, "proc/bus/usb/devices")) as f:
            usb_list = f.read()
        shutil.rmtree(os.path.join(self.source, "proc/bus"))
        write(self.source, "/sys/kernel/debug/usb/devices", usb_list)
        out = self.snapshot()
        self.assertIn("/sys/kernel/debug/usb/devices in its place", out)
        with open(os.path.join(self.dest, "proc/bus/usb/devices")) as f:
            self.assertEqual(f.read(), usb_list)

    def test_link_loops_end_the_walk(self):
        os.symlink("host9", os.path.join(self.source, "sys/class/scsi_host/host9"))
        os.symlink("../../../devices/pci0000:00/0000:00:14.0/usb1/1-1",
                   os.path.join(self.source, "sys/devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1.4"))
        self.snapshot()
        self.assertTrue(os.path.islink(os.path.join(self.dest, "sys/class/scsi_host/host9")))

    def test_live_system_capture_replays(self):
        result = run("snapshot", self.dest)
        self.assertEqual(result.returncode, 0, result.stderr)
        with open("/proc/partitions") as live, open(os.path.join(self.dest, "proc/partitions")) as stored:
            self.assertEqual(stored.read(), live.read())
        self.assertFalse(os.path.islink(os.path.join(self.dest, "etc/mtab")))
        scan = run("scan", "--root", self.dest, "--format", "json")
        self.assertIn(scan.returncode, (0, 1), scan.stderr)
        load_json(scan.stdout)

    def test_root_comes_from_the_environment_as_for_every_command(self):
        result = run("snapshot", self.dest, env={"QUARN_SYSROOT": self.source})
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(os.path.join(self.source, "proc/partitions")) as a, \
                open(os.path.join(self.dest, "proc/partitions")) as b:
            self.assertEqual(a.read(), b.read())
        again = os.path.join(self.tmp, "again")
        result = run("snapshot", "-r", self.source, again)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertTrue(os.path.exists(os.path.join(again, "proc/partitions")))

    def test_refuses_a_directory_that_is_not_empty(self):
        os.makedirs(self.dest)
        write(self.dest, "/keep", "x")
        result = run("snapshot", "--from", self.source, self.dest)
        self.assertEqual(result.returncode, 1)
        self.assertTrue(result.stderr.startswith(b"quarn: snapshot: "))


class CommandLine(TempDir):
    def test_help_for_every_command(self):
        for args, first in [(["--help"], "usage: quarn COMMAND"), (["help", "scan"], "usage: quarn scan"),
                            (["scan", "--help"], "usage: quarn scan"), (["mfg-scan", "--help"], "usage: quarn mfg-scan"),
                            (["unlock", "--help"], "usage: quarn unlock"), (["snapshot", "-h"], "usage: quarn snapshot")]:
            with self.subTest(args=args):
                result = run(*args)
                self.assertEqual(result.returncode, 0)
                self.assertTrue(result.stdout.decode().startswith(first))

    def test_version_names_the_build_ids(self):
        result = run("--version")
        self.assertEqual(result.returncode, 0)
        self.assertRegex(result.stdout.decode(),
                         r"^quarn \d+\.\d+\.\d+\nlibrary \d+\.\d+\.\d+ \(\w+\)\nhouse vendor id: [0-9a-f]{4}\n"
                         r"two-disk enclosure product id: [0-9a-f]{4}\n$")

    def test_errors_go_to_stderr_with_a_nonzero_exit(self):
        missing = os.path.join(self.tmp, "missing")
        cases = [
            ([], 2), (["frobnicate"], 2), (["--bogus"], 2), (["scan", "--format", "yaml"], 2),
            (["scan", "--format"], 2), (["scan", "--debug=1"], 2),
            (["scan", "--root", missing], 1), (["scan", "--tools", missing], 1),
            (["scan", "--root", "/", "--root", "/"], 2), (["snapshot"], 2), (["help", "nothing"], 2),
        ]
        for args, status in cases:
            with self.subTest(args=args):
                result = run(*args)
                self.assertEqual(result.returncode, status)
                self.assertEqual(result.stdout, b"")
                self.assertRegex(result.stderr.decode(), r"^quarn: \S")

    def test_missing_report_directory_is_an_error_after_the_table(self):
        root = prepare_example(os.path.join(self.tmp, "root"))
        shutil.rmtree(os.path.join(root, "var"))
        result = run("scan", "--root", root, "--tools", STANDINS)
        self.assertEqual(result.returncode, 1)
        self.assertIn(b"sdb", result.stdout)
        self.assertRegex(result.stderr.decode(), r"(?m)^quarn: the report .*usb_info.xml could not be written")
        self.assertNotIn(b"report written", result.stderr)


class Monitor(TempDir):
    """What can be seen here without a disk to plug: the first pass, the stop
    on a signal and the options. Plugging is proved under QEMU."""

    def test_ready_document_then_a_clean_exit_on_each_stop_signal(self):
        root = prepare_example(os.path.join(self.tmp, "root"))
        for sig in (signal.SIGINT, signal.SIGTERM):
            with self.subTest(signal=sig):
                proc = subprocess.Popen([QUARN, "monitor", "-J", "--settle", "0.2", "--root", root, "--tools", STANDINS],
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                line = proc.stdout.readline()
                proc.send_signal(sig)
                out, err = proc.communicate(timeout=60)
                self.assertEqual(proc.returncode, 0, err)
                ready = load_json(line)
                self.assertEqual(ready["change"], "ready")
                self.assertEqual(sorted(d["map_dev"] for d in ready["disks"]), sorted(ExampleScan.EXPECTED))
                self.assertEqual(out, b"")
                # Without --report the passes leave the report alone.
                self.assertFalse(os.path.exists(os.path.join(root, "var/www/xml/usb_info.xml")))

    def test_bad_settle_values_are_command_line_errors(self):
        for value in ("-1", "abc", "4000", "nan", ""):
            with self.subTest(value=value):
                result = run("monitor", "--settle=" + value)
                self.assertEqual(result.returncode, 2)
                self.assertRegex(result.stderr.decode(), r"^quarn: --settle")


class Documentation(unittest.TestCase):
    """The README's command table and --help name the same options."""

    def test_readme_table_and_help_agree(self):
        import re
        with open(os.path.join(SOURCE, "README.md")) as f:
            readme = f.read()
        for command in ("scan", "mfg-scan", "monitor", "unlock", "snapshot"):
            with self.subTest(command=command):
                row = next(line for line in readme.splitlines() if line.startswith("| `quarn %s " % command))
                synopsis = re.match(r"\| `([^`]*)`", row).group(1)
                help_text = run(command, "--help").stdout.decode()
                in_synopsis = set(re.findall(r"(?<![\w-])(--[a-z][a-z-]+|-[a-zA-Z])\b", synopsis))
                # The option lines of --help: "  -r, --root DIR" or "      --debug".
                described = re.findall(r"(?m)^ +(?:(-[a-zA-Z]), )?(--[a-z][a-z-]+)", help_text)
                self.assertTrue(described)
                for short, long in described:
                    if long != "--help":
                        self.assertTrue({short, long} & in_synopsis, long)
                self.assertLessEqual(in_synopsis, {o for pair in described for o in pair if o})


class Footers(TempDir):
    """What the run says follows what the save returned."""

    def test_failed_save_is_not_called_written(self):
        root = prepare_example(os.path.join(self.tmp, "root"))
        # Nothing can be renamed over a directory that holds something.
        write(root, "/var/www/xml/usb_info.xml/keep", "x")
        table = run("scan", "--root", root, "--tools", STANDINS)
        self.assertEqual(table.returncode, 1)
        self.assertNotIn(b"report written", table.stderr)
        self.assertIn(b"could not be written", table.stderr)
        result = run("scan", "--root", root, "--tools", STANDINS, "-J")
        self.assertEqual(result.returncode, 1)
        doc = load_json(result.stdout)
        self.assertEqual(doc["report"]["status"], "failed")
        self.assertEqual(len(doc["errors"]), 1)

    def test_no_disk_is_success_with_no_report(self):
        root = os.path.join(self.tmp, "empty")
        os.makedirs(os.path.join(root, "var/www/xml"))
        os.makedirs(os.path.join(root, "tmp"))
        result = run("scan", "--root", root, "-J")
        self.assertEqual(result.returncode, 0, result.stderr)
        doc = load_json(result.stdout)
        self.assertEqual((doc["disks"], doc["report"]["status"], doc["errors"]), ([], "none", []))
        table = run("scan", "--root", root)
        self.assertEqual(table.returncode, 0)
        self.assertIn(b"no USB disks found", table.stderr)
        self.assertIn(b"does not exist", table.stderr)


class SlowConsoleLines(TempDir):
    """The walk's console lines must not spoil output meant for parsers."""

    def test_wait_lines_go_to_stderr(self):
        root = prepare_example(os.path.join(self.tmp, "root"))
        os.makedirs(os.path.join(root, "sys/devices/pci0000:00/0000:00:14.0/usb1/1-5"))
        result = run("scan", "--root", root, "--tools", STANDINS, "--format", "json")
        self.assertEqual(result.returncode, 0, result.stderr)
        load_json(result.stdout)
        self.assertIn(b"wait usb ready", result.stderr)


if __name__ == "__main__":
    unittest.main(verbosity=2)
