"""The shipped Windows program of one architecture (ROOMGAUGE_ARCH, x86 or
x64) under Wine: the runs of the table (check-runs.txt) by their exit
status, the folder mount, the calls each system family makes and the older
call's limit read from Wine's relay trace, and the boxes on a virtual
display, read and dismissed by a Windows test program (boxprobe.c).

The 32-bit program runs where this machine runs 32-bit code: elsewhere its
checks are skipped (the emulator's checks run its bytes through these
cases). Nothing else may be skipped under CI (CI=true)."""

import os
import shutil
import subprocess
import tempfile
import time
import unittest

import wine
from golden import START_CALLS, box_of, check_runs, program_path, query_calls

ARCH = os.environ.get("ROOMGAUGE_ARCH", "x64")
_ready = {}
# What Wine says when a program's window finds no display driver, and the
# debug channel that says it.
NO_DRIVER = "no driver could be loaded"
NO_DRIVER_CHANNEL = "-all,err+winediag"


def skip_or_fail(test, what):
    if os.environ.get("CI") == "true":
        test.fail(f"nothing may be skipped under CI: {what}")
    raise unittest.SkipTest(what)


class WineTest(unittest.TestCase):
    """A check of the program under Wine, in a work directory of the prefix
    (where data exists and missing does not)."""

    def setUp(self):
        if ARCH == "x86":
            if not wine.i386_dlls_present():
                skip_or_fail(self, f"x86: Wine's 32-bit DLLs are not in {wine.I386_DLLS}"
                                   " (scripts/test.sh unpacks them)")
            if "x86" not in _ready:
                _ready["x86"] = wine.runs_32bit_code()
            if not _ready["x86"]:
                # Not a skip of ours: the machine cannot run what is to be
                # checked. Said also under CI.
                raise unittest.SkipTest(
                    "this machine runs no 32-bit x86 code (a 32-bit Windows program that only ends"
                    " with status 123 did not): the 32-bit program's runs under Wine cannot be made"
                    " here; the emulator's checks (windows.emulator.*) run the 32-bit program's bytes"
                    " through these cases and more")
        self.exe = os.path.realpath(program_path(ARCH))
        os.makedirs(wine.PREFIX, exist_ok=True)
        self.work = tempfile.mkdtemp(dir=wine.PREFIX, prefix="work-")
        os.mkdir(os.path.join(self.work, "data"))
        self.zdir = wine.path_of(self.work)
        self.addCleanup(shutil.rmtree, self.work, ignore_errors=True)
        # A 32-bit program that never started ends with 0 (or 1): it must
        # first give an answer that only a run can give.
        self.assertEqual(wine.run(ARCH, [self.exe, "18446744073709", "c:\\"]), 250,
                         f"{ARCH}: roomgauge.exe 18446744073709 c:\\ did not give 250: it does not run")

    def runs(self, mount):
        tiny = self.zdir + "\\tiny-" + ARCH
        return [(status, args) for status, _, args, needs in check_runs(self.zdir, tiny) if needs == mount]

    def check_calls(self, trace_name, want_status, want_calls, args):
        """One run with the relay trace: its exit status and the calls of the
        program's own code."""
        trace = os.path.join(self.work, trace_name)
        status = wine.relay_run(ARCH, self.exe, trace, args)
        with open(trace, encoding="latin-1") as f:
            text = f.read()
        calls = wine.relay_call_log(self.exe, text)
        print(f"{ARCH}: roomgauge.exe {' '.join(args)}: status {status}, calls:")
        print("".join(f"    {call}\n" for call in calls), end="")
        self.assertEqual((status, calls), (want_status, want_calls),
                         f"status or calls differ; the trace's calls:\n{wine.trace_excerpt(text)}")
        return text


class RunsTest(WineTest):
    """The runs of the table that need no folder mount, by exit status
    (without a display a box returns at once)."""

    def test_runs(self):
        runs = self.runs(mount=False)
        self.assertTrue(runs, "no run read from check-runs.txt")
        for status, args in runs:
            with self.subTest(args=args):
                self.assertEqual(wine.run(ARCH, [self.exe, *args]), status,
                                 f"{ARCH}: roomgauge.exe {' '.join(args)}")


class FolderMountTest(WineTest):
    """A second directory under the same letter that is a mount point of a
    smaller volume (an NTFS folder mount): under Wine, whose z: is /, a 1 MiB
    tmpfs mounted on a directory of the work directory. The mount lives in a
    private mount namespace held by a process of its own; the Wine server,
    which opens the directories, runs there too, so the one running is ended
    first, and the namespace's own before the namespace is left. Needs root."""

    def test_folder_mount(self):
        if os.getuid() != 0 or subprocess.run(["unshare", "-m", "--propagation", "private", "true"],
                                              stderr=subprocess.DEVNULL).returncode != 0:
            skip_or_fail(self, f"{ARCH}: the folder-mount runs need root and a private mount namespace")
        mountpoint = os.path.join(self.work, "tiny-" + ARCH)
        os.mkdir(mountpoint)
        holder = subprocess.Popen(["unshare", "-m", "--propagation", "private", "sleep", "300"])
        through = ("nsenter", "-t", str(holder.pid), "-m")
        try:
            own = False
            for _ in range(100):
                try:
                    own = os.readlink(f"/proc/{holder.pid}/ns/mnt") != os.readlink("/proc/self/ns/mnt")
                except OSError:
                    own = False
                if own:
                    break
                time.sleep(0.1)
            self.assertTrue(own, "no private mount namespace held")
            wine.server_stop()
            subprocess.run([*through, "mount", "-t", "tmpfs", "-o", "size=1m", "roomgauge", mountpoint],
                           check=True)
            wine.server_start(through)
            runs = self.runs(mount=True)
            self.assertTrue(runs, "no folder-mount run read from check-runs.txt")
            for status, args in runs:
                with self.subTest(args=args):
                    self.assertEqual(wine.run(ARCH, [self.exe, *args], through=through), status,
                                     f"{ARCH}: roomgauge.exe {' '.join(args)} in the mount namespace")
        finally:
            wine.server_stop(through)
            holder.kill()
            holder.wait()
            wine.server_start()


class FamiliesTest(WineTest):
    """Under Wine's emulation of each system family the version record the
    system hands out chooses the free-space call: the calls of a passing and
    a failing query, from the relay trace, and the record Wine played."""

    def test_families(self):
        missing = self.zdir + "\\missing"
        wine.relay_trace_start()
        self.addCleanup(wine.relay_trace_end)
        self.addCleanup(wine.set_version, None)
        for version in ("win95", "win98", "nt40", "winxp", "win10"):
            with self.subTest(version=version):
                wine.set_version(version)
                family = "win95" if version == "win95" else "nt"
                want = (START_CALLS + query_calls(family, "c:\\", "ok") +
                        query_calls(family, missing, "failed") +
                        ["GetLastError() = 2", 'MessageBoxA("%s", "%s", 0x00000010)' % box_of("query-failed:2")])
                text = self.check_calls(f"relay-{version}.txt", 99, want, ["0", "c:\\", "0", missing])
                # The system Wine plays, from the run itself: "got 4.0
                # platform 1 build 40003b6". (For Windows 8.1 and later,
                # GetVersionExA tells a program without a manifest that says
                # otherwise 6.2, build 9200: the NT family still.)
                record = wine.version_record(text)
                self.assertIsNotNone(record, "no version record in the trace")
                numbers, platform, build = record
                low = int(build or "0", 16) & 0xFFFF
                print(f"{ARCH} {version}: Wine plays version {numbers}, platform {platform},"
                      f" build low word {low}")
                platform = int(platform or "0")
                family_ok = {"win95": platform == 1 and low <= 1000,
                             "win98": platform == 1 and low > 1000}.get(version, platform == 2)
                self.assertTrue(family_ok, f"unexpected version record {record}")


class TwoDirectoriesTest(WineTest):
    """Two directories under one letter are each a query of their own, with
    their own loading, lookup and release of the library, or the older call
    twice."""

    def test_two_directories(self):
        second = self.zdir + "\\data"
        wine.relay_trace_start()
        self.addCleanup(wine.relay_trace_end)
        self.addCleanup(wine.set_version, None)
        for version in ("win95", "win98", "win10"):
            with self.subTest(version=version):
                wine.set_version(version)
                family = "win95" if version == "win95" else "nt"
                want = START_CALLS + query_calls(family, "z:\\", "ok") + query_calls(family, second, "ok")
                self.check_calls(f"relay-two-{version}.txt", 0, want, ["1", "z:\\", "1", second])


class OlderCallLimitTest(WineTest):
    """The older call's answer is kept just under 2 GiB by Wine when it plays
    Windows 95, so 2147 megabytes pass and 2148 fail on a disk with more
    room; the newer call sees the whole disk. Needs 3 GB free where the
    prefix is."""

    def test_older_call_limit(self):
        free = shutil.disk_usage(wine.PREFIX).free
        if free <= 3_000_000_000:
            skip_or_fail(self, f"{ARCH}: the 2 GiB limit of the older call needs 3 GB free, {free} bytes are")
        self.addCleanup(wine.set_version, None)
        for version, megabytes, status in (("win95", "2147", 0), ("win95", "2148", 250),
                                           ("win10", "2148", 0)):
            with self.subTest(version=version, megabytes=megabytes):
                wine.set_version(version)
                self.assertEqual(wine.run(ARCH, [self.exe, megabytes, "c:\\"]), status)


class BoxesTest(WineTest):
    """The boxes on a virtual display, met as a user meets them: the probe
    (boxprobe-ARCH.exe) starts the program, waits for its box, reads its
    caption, text, icon and button, checks that the run waits for the user,
    presses OK and checks the status. Wine's desktop starts anew with the
    display, and anew without it afterwards."""

    def test_boxes(self):
        display = wine.Display()
        self.addCleanup(display.stop)
        self.addCleanup(wine.server_restart)
        wine.server_restart()
        print(f"boxes on display {display.name}")
        exe = wine.path_of(self.exe)
        probe = os.path.join(wine.PROBES, f"boxprobe-{ARCH}.exe")
        no_driver = False
        for name, status, box, args in (
                ("usage", 99, box_of("usage"), ""),
                ("absolute-path", 99, box_of("not-absolute"), " 5 d:data"),
                ("failed-query", 2, box_of("query-failed:2"), f" 0 {self.zdir}\\missing")):
            with self.subTest(box=name):
                caption, text = box
                # As the probe takes it: \n for a line feed, \\ for one backslash.
                shown = text.replace("\\", "\\\\").replace("\n", "\\n")
                report = os.path.join(self.work, f"box-{name}.txt")
                with open(report, "wb") as output:
                    result = wine.run(ARCH, [probe, str(status), caption, shown, f'"{exe}"{args}'],
                                      debug=NO_DRIVER_CHANNEL, display=display.name, output=output)
                with open(report, encoding="latin-1") as f:
                    seen = f.read()
                no_driver = NO_DRIVER in seen
                if not no_driver:
                    print(f"{ARCH} box {name}:\n" + "".join(f"    {line}\n" for line in seen.splitlines()),
                          end="")
                    self.assertEqual(result, 0, f"{ARCH} box {name}: the probe saw a difference")
            if no_driver:
                # Not a skip of ours: Wine has no display driver for the
                # program (Debian's Wine 8 loads none in its experimental
                # WoW64 mode, the one that runs 32-bit programs without
                # 32-bit system libraries). Said also under CI.
                raise unittest.SkipTest(
                    f"{ARCH}: Wine could not start a display driver for the box (it said \"{NO_DRIVER}\");"
                    " the emulator's checks (windows.emulator.*) read this program's boxes")
