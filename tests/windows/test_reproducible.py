"""The same bytes from every build: these sources, copied to two other paths
of different lengths and built there by the same presets, give the same
Windows programs as the build here (build/windows-x86, build/windows-x64)."""

import filecmp
import hashlib
import os
import shutil
import subprocess
import tempfile
import unittest

from golden import ROOT, program_path


class ReproducibleTest(unittest.TestCase):
    def test_builds_at_other_paths_give_the_same_bytes(self):
        with tempfile.TemporaryDirectory(prefix="roomgauge-copies-") as copies:
            builds = []
            for copy in (os.path.join(copies, "one"), os.path.join(copies, "the-second-copy")):
                shutil.copytree(ROOT, copy, symlinks=True,
                                ignore=lambda where, names: [n for n in names if where == ROOT and
                                                             n in ("build", ".git", ".cache", "dist")])
                for arch in ("x86", "x64"):
                    subprocess.run(["cmake", "--preset", f"windows-{arch}"], cwd=copy, check=True,
                                   stdout=subprocess.DEVNULL)
                    subprocess.run(["cmake", "--build", "--preset", f"windows-{arch}"], cwd=copy,
                                   check=True, stdout=subprocess.DEVNULL)
                builds.append(copy)
            for arch in ("x86", "x64"):
                here = program_path(arch)
                there = [os.path.join(copy, "build", f"windows-{arch}", "roomgauge.exe") for copy in builds]
                sums = []
                for path in [here, *there]:
                    with open(path, "rb") as f:
                        sums.append(hashlib.sha256(f.read()).hexdigest())
                print(f"windows-{arch}: three builds at three paths, SHA-256 {' '.join(sorted(set(sums)))}")
                for path in there:
                    with self.subTest(arch=arch, build=path):
                        self.assertTrue(filecmp.cmp(here, path, shallow=False), f"{path} differs from {here}")
