#!/usr/bin/env python3
"""quarn snapshot as root over trees that others own and change, and the
replay of what it captured.

Environment: QUARN (the program), QUARN_SOURCE_DIR (the repository).
"""
import json
import os
import shutil
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from quarn_cli_test import EXAMPLE, STANDINS, TempDir, build_ids, prepare_example, run  # noqa: E402

NOBODY = 65534
SECRET = "TOPSECRET root-only content\n"


def files_under(root):
    for top, dirs, files in os.walk(root):
        for name in dirs + files:
            yield os.path.join(top, name)


@unittest.skipUnless(os.geteuid() == 0, "the attacks are on a snapshot taken as root")
class SnapshotSafety(TempDir):
    def setUp(self):
        super().setUp()
        self.source = prepare_example(os.path.join(self.tmp, "source"))
        # What the attacker wants: a file only root can read, outside the tree.
        self.secret_dir = os.path.join(self.tmp, "root-only")
        os.makedirs(self.secret_dir, mode=0o700)
        self.secret = os.path.join(self.secret_dir, "secret")
        with open(self.secret, "w") as f:
            f.write(SECRET)
        os.chmod(self.secret, 0o600)
        # So that nobody can reach into the tree, as on an appliance's /tmp.
        os.chmod(self.tmp, 0o755)

    def assert_nothing_leaked(self, capture):
        real = os.path.realpath(capture)
        for path in files_under(capture):
            if os.path.islink(path):
                target = os.path.realpath(path)
                self.assertTrue(target == real or target.startswith(real + "/"),
                                f"{path} leads out of the capture to {target}")
            elif os.path.isfile(path):
                with open(path, "rb") as f:
                    self.assertNotIn(b"TOPSECRET", f.read(), path)

    def test_destination_that_others_control_is_refused(self):
        def owned_by_nobody(d):
            os.makedirs(d)
            os.chown(d, NOBODY, NOBODY)

        def writable_by_all(d):
            os.makedirs(d)
            os.chmod(d, 0o777)

        def writable_by_group(d):
            os.makedirs(d)
            os.chmod(d, 0o775)

        def link_to_empty_dir(d):
            os.makedirs(d + ".real")
            os.symlink(d + ".real", d)

        cases = [(owned_by_nobody, "belongs to user 65534"), (writable_by_all, "can be written by others"),
                 (writable_by_group, "can be written by others"), (link_to_empty_dir, "a link is not followed")]
        for make, message in cases:
            with self.subTest(make.__name__):
                dest = os.path.join(self.tmp, make.__name__)
                make(dest)
                result = run("snapshot", "--from", self.source, dest)
                self.assertEqual(result.returncode, 1, result.stdout)
                self.assertIn(message, result.stderr.decode())
                self.assertEqual(os.listdir(os.path.realpath(dest)), [])

    def test_new_and_own_empty_destinations_are_taken(self):
        own = os.path.join(self.tmp, "own")
        os.makedirs(own, mode=0o700)
        for dest in (own, os.path.join(self.tmp, "new")):
            with self.subTest(dest):
                result = run("snapshot", "--from", self.source, dest)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertTrue(os.path.isfile(os.path.join(dest, "proc/partitions")))
                self.assert_nothing_leaked(dest)

    # Swaps during the walk are driven through the capture's seam in
    # capture_parts_test.cpp, where the moment can be chosen.
    def test_links_planted_in_the_tree_stay_inside_it(self):
        partitions = os.path.join(self.source, "proc/partitions")
        os.remove(partitions)
        os.symlink(self.secret, partitions)
        storage = os.path.join(self.source, "proc/scsi/usb-storage")
        shutil.rmtree(storage)
        os.symlink(self.secret_dir, storage)
        shared = os.path.join(self.source, "etc/shared_name")
        os.remove(shared)
        os.symlink("usb_unlocking_passwd.conf", shared)
        with open(os.path.join(self.source, "etc/usb_unlocking_passwd.conf"), "w") as f:
            f.write("VL0042A7 : 0 : VE9QU0VDUkVU TOPSECRET\n")
        dest = os.path.join(self.tmp, "snap")
        result = run("snapshot", "--from", self.source, dest)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assert_nothing_leaked(dest)
        self.assertFalse(os.path.isfile(os.path.join(dest, "etc/usb_unlocking_passwd.conf")))


def tree_state(root):
    """Every entry with its type, size and modification time."""
    state = {}
    for path in files_under(root):
        st = os.lstat(path)
        state[os.path.relpath(path, root)] = (st.st_mode, st.st_size, st.st_mtime_ns)
    return state


class CaptureReplay(TempDir):
    def setUp(self):
        super().setUp()
        self.source = prepare_example(os.path.join(self.tmp, "source"))
        os.makedirs(os.path.join(self.source, "proc/sys/kernel"))
        with open(os.path.join(self.source, "proc/sys/kernel/osrelease"), "w") as f:
            f.write("6.1.0-appliance\n")
        self.capture = os.path.join(self.tmp, "capture")
        result = run("snapshot", "--from", self.source, "--tools", STANDINS, self.capture)
        self.assertEqual(result.returncode, 0, result.stderr)

    def manifest(self):
        with open(os.path.join(self.capture, "quarn-snapshot.json")) as f:
            return json.load(f)

    def scan(self, *extra, env=None):
        result = run("scan", "--root", self.capture, "--format", "json", *extra, env=env)
        self.assertEqual(result.returncode, 0, result.stderr)
        return json.loads(result.stdout), result.stderr.decode()

    def test_manifest_names_the_library_kernel_and_what_was_left_out(self):
        m = self.manifest()
        house, enclosure = build_ids().split(":")
        self.assertEqual((m["library"]["house_vendor_id"], m["library"]["dual_disk_product_id"]), (house, enclosure))
        version = run("--version").stdout.decode().splitlines()
        self.assertEqual("quarn " + m["quarn_version"], version[0])
        self.assertTrue(version[1].startswith("library " + m["library"]["version"] + " ("))
        self.assertEqual(m["kernel_release"], "6.1.0-appliance")
        self.assertEqual(m["source"], os.path.realpath(self.source))
        self.assertRegex(m["taken_at"], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$")
        self.assertIn("/etc/usb_unlocking_passwd.conf", [item["what"] for item in m["left_out"]])
        self.assertEqual(m["tools_missing"], [])

    def test_answers_are_stored_as_printed_with_their_status(self):
        dev = os.path.join(self.capture, "dev")
        with open(os.path.join(dev, "sdf.kerrow-status")) as f, open(os.path.join(EXAMPLE, "dev/sdf.kerrow-status")) as g:
            self.assertEqual(f.read(), g.read())
        with open(os.path.join(dev, "sdf.kerrow-gethint"), "rb") as f:
            self.assertEqual(f.read(), "blue sky".encode("utf-16-le") + b"\0\0")
        cases = [("sdb1.blkid-LABEL", "0"), ("sdf.kerrow-status", "0"), ("sdg.kerrow-status", "1")]
        for name, status in cases:
            with self.subTest(name), open(os.path.join(dev, name + ".exit")) as f:
                self.assertEqual(f.read().strip(), status)

    def test_no_report_leaves_the_capture_untouched(self):
        written, _ = self.scan()
        os.remove(os.path.join(self.capture, "var/www/xml/usb_info.xml"))
        for name in os.listdir(os.path.join(self.capture, "tmp")):
            os.remove(os.path.join(self.capture, "tmp", name))
        before = tree_state(self.capture)
        scratch = os.path.join(self.tmp, "scratch")
        os.makedirs(scratch)
        untouched, stderr = self.scan("--no-report", env={"TMPDIR": scratch})
        self.assertEqual(tree_state(self.capture), before)
        self.assertEqual(untouched["disks"], written["disks"])
        self.assertIsNone(untouched["report"])
        self.assertEqual(os.listdir(scratch), [], "the scratch root was left behind")
        self.assertEqual(stderr, "")

    def test_warns_when_the_replay_cannot_answer_as_the_appliance(self):
        manifest = self.manifest()
        manifest["library"]["house_vendor_id"] = "abcd"
        manifest["library"]["dual_disk_product_id"] = "00ef"
        with open(os.path.join(self.capture, "quarn-snapshot.json"), "w") as f:
            json.dump(manifest, f)
        empty = os.path.join(self.tmp, "no-tools")
        os.makedirs(empty)
        _, stderr = self.scan("--tools", empty, env={"PATH": "/usr/bin:/bin"})
        self.assertIn("-DQUARN_HOUSE_VENDOR_ID=abcd -DQUARN_DUAL_DISK_PRODUCT_ID=00ef", stderr)
        self.assertIn("quarn: warning: kerrow is not on PATH", stderr)


if __name__ == "__main__":
    groups = sys.argv[1:] or None
    unittest.main(argv=[sys.argv[0]] + (groups or []), verbosity=2)
