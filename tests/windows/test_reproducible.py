"""The same bytes from every build: these sources, copied to a path of
another length and built there by the same presets, give the same Windows
programs as the build here (no time stamp, no path of the build in them).
The copy takes git's record along, from which a build names its version."""

import filecmp
import hashlib
import os
import shutil
import subprocess
import tempfile
import unittest

from golden import ROOT, program_path

ARCHES = ("x86", "x64")


def sha256(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


class ReproducibleTest(unittest.TestCase):
    def test_a_build_at_another_path_gives_the_same_bytes(self):
        with tempfile.TemporaryDirectory(prefix="roomgauge-reproducible-") as work:
            copy = os.path.join(work, "a-copy-of-the-sources")
            self.assertNotEqual(len(copy), len(ROOT))
            shutil.copytree(ROOT, copy, symlinks=True,
                            ignore=lambda where, names: [n for n in names if where == ROOT and
                                                         n in ("build", ".cache", "dist")])
            for arch in ARCHES:
                subprocess.run(["cmake", "--preset", f"windows-{arch}"], cwd=copy, check=True,
                               stdout=subprocess.DEVNULL)
                subprocess.run(["cmake", "--build", "--preset", f"windows-{arch}"], cwd=copy, check=True,
                               stdout=subprocess.DEVNULL)
            for arch in ARCHES:
                here = program_path(arch)
                there = os.path.join(copy, "build", f"windows-{arch}", "roomgauge.exe")
                print(f"windows-{arch}: SHA-256 {sha256(here)} at {ROOT}, {sha256(there)} at {copy}")
                with self.subTest(arch=arch):
                    self.assertTrue(filecmp.cmp(here, there, shallow=False), f"{there} differs from {here}")
