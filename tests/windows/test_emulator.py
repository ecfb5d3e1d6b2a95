#!/usr/bin/python3
"""The shipped Windows programs, both architectures, run in the emulator
(emulator.py) over a scripted Windows: the check runs of the Windows check,
each system family's choice of call, the older call's arithmetic, the
merge of two directories under one letter, failures that Wine cannot
script (a library that does not load, a function not found, an allocation
that fails), and the runner's own checks.

The programs are build/windows-x86/roomgauge.exe and
build/windows-x64/roomgauge.exe, or those that ROOMGAUGE_EXE_X86 and
ROOMGAUGE_EXE_X64 name. The probes of the runner's refusals are compiled
with mingw-w64. Run by CTest (the windows.emulator.* tests of the windows
preset), or: cd tests/windows && /usr/bin/python3 -m unittest test_emulator
"""

import dataclasses
import os
import re
import shutil
import subprocess
import tempfile
import unittest

from emulator import (ERROR_FILE_NOT_FOUND, ERROR_GEN_FAILURE, ERROR_MOD_NOT_FOUND,
                      ERROR_NOT_READY, ERROR_PATH_NOT_FOUND, ERROR_PROC_NOT_FOUND, LOOKED_UP,
                      SIGNATURES, Case, Clusters, Error, run_case)
from golden import ROOT, START_CALLS as START, box_of, check_runs, program_path, query_calls

ARCHES = ("x86", "x64")
MAX64 = 2**64 - 1


def program(arch):
    with open(program_path(arch), "rb") as f:
        return f.read()


def error_box(code):
    return box_of(f"query-failed:{code}")


# The directories of the Windows check's runs under Wine: Z is its work
# directory, where data exists and missing does not; c:\ is a disk with
# tens of gigabytes free; TINY a 1 MiB file system mounted under Z.
Z = "z:\\tmp\\work"
C_FREE = 40_000_000_000
TINY = Z + "\\tiny"
WINE_DISKS = {
    "c:\\": C_FREE, "z:\\": C_FREE, "Z:\\tmp": C_FREE, Z: C_FREE, Z + "\\data": C_FREE,
    Z + "\\missing\\x": Error(ERROR_PATH_NOT_FOUND), Z + "\\missing": Error(ERROR_FILE_NOT_FOUND),
    TINY: 1_048_576,
}


def wine_runs():
    """The check runs that are made under Wine too, from the table both read
    (golden.check_runs): (arguments, status, boxes)."""
    runs = []
    for status, box, args, _ in check_runs(Z, TINY):
        shown = box_of(box)
        runs.append((args, status, [shown] if shown else []))
    return runs


WINE_RUNS = wine_runs()

FAMILIES = ("win95", "win98", "nt4", "win10")
class ProgramTest(unittest.TestCase):
    """Runs cases on both programs: each must end through ExitProcess with
    the expected status and boxes, release every load and every heap block,
    leave the error mode it found with 0x8001 added, and give on x86 what it
    gives on x64."""

    @classmethod
    def setUpClass(cls):
        cls.programs = {arch: program(arch) for arch in ARCHES}

    def run_both(self, case):
        outcomes = {arch: run_case(self.programs[arch], case) for arch in ARCHES}
        for arch, out in outcomes.items():
            self.assertIsNone(out.failure, f"{arch}: {case.line()}")
        self.assertEqual(outcomes["x86"].answer(), outcomes["x64"].answer(), case.line())
        return outcomes["x64"]

    def check(self, case, status, boxes=(), calls=None):
        out = self.run_both(case)
        self.assertEqual(out.exit_code, status, case.line())
        self.assertEqual(out.boxes, list(boxes), case.line())
        self.assertEqual(out.loads, 0, case.line())
        self.assertEqual(out.live_blocks, 0, case.line())
        self.assertEqual(out.error_mode, case.error_mode | 0x8001, case.line())
        if calls is not None:
            self.assertEqual(out.story(), calls, case.line())
        return out


class WineRunsTest(ProgramTest):
    def test_the_windows_checks_runs(self):
        self.assertTrue(WINE_RUNS, "no run read from tests/windows/check-runs.txt")
        for args, status, boxes in WINE_RUNS:
            with self.subTest(args=args):
                self.check(Case(args=args, disks=WINE_DISKS), status, boxes)

    # A passing and a failing query under each family, as the Windows check
    # reads the calls from Wine's relay trace.
    def test_each_family_chooses_its_call(self):
        missing = Z + "\\missing"
        for family in FAMILIES:
            with self.subTest(family=family):
                calls = (START + query_calls(family, "c:\\", "ok") +
                         query_calls(family, missing, "failed") +
                         ["GetLastError() = 2",
                          'MessageBoxA("%s", "%s", 0x00000010)' % error_box(2)])
                self.check(Case(args=["0", "c:\\", "0", missing], family=family, disks=WINE_DISKS),
                           99, [error_box(2)], calls)

    def test_two_directories_under_one_letter_are_two_queries(self):
        second = Z + "\\data"
        for family in FAMILIES:
            with self.subTest(family=family):
                calls = (START + query_calls(family, "z:\\", "ok") +
                         query_calls(family, second, "ok"))
                self.check(Case(args=["1", "z:\\", "1", second], family=family, disks=WINE_DISKS),
                           0, calls=calls)

    # Windows 95 holds the older call's answer under 2 GiB; the newer call
    # sees the whole disk.
    def test_older_call_limit(self):
        for family, megabytes, status in (("win95", "2147", 0), ("win95", "2148", 250),
                                          ("win10", "2148", 0)):
            with self.subTest(family=family, megabytes=megabytes):
                self.check(Case(args=[megabytes, "c:\\"], family=family, disks=WINE_DISKS), status)


class QueryTest(ProgramTest):
    # The older call's counts multiplied in 64 bits, a product past 2^64 - 1
    # held there: (sectors a cluster, bytes a sector, free clusters), the
    # megabytes that just pass and the next count, which fails.
    OLDER_CALL_PRODUCTS = [
        (Clusters(64, 512, 131072), 4294),  # exactly 4 GiB: not 0 modulo 2^32
        (Clusters(0x20000, 0x10000, 1), 8589),  # 2^33 before the clusters count
        (Clusters(8, 512, 1000), 4),
        (Clusters(0x10000, 0x10000, 0x10000), 281474976),  # 2^48
        (Clusters(0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF), 18446744073709),  # held at 2^64 - 1
        (Clusters(1, 1, 0), 0),
    ]

    def test_older_call_arithmetic(self):
        for answer, passing in self.OLDER_CALL_PRODUCTS:
            for megabytes, status in ((passing, 0), (passing + 1, 250)):
                with self.subTest(answer=answer, megabytes=megabytes):
                    self.check(Case(args=[str(megabytes), "d:\\"], family="win95",
                                    disks={"d:\\": answer}), status)

    def test_newer_call_reads_the_disks_free_bytes(self):
        for free, megabytes, status in ((5_000_000, "5", 0), (4_999_999, "5", 250),
                                        (MAX64, "18446744073709", 0),
                                        (MAX64, "18446744073710", 250),
                                        (0, "0", 0), (2**32, "4294", 0), (2**32, "4295", 250)):
            for family in ("win98", "nt4", "win10"):
                with self.subTest(free=free, megabytes=megabytes, family=family):
                    self.check(Case(args=[megabytes, "e:\\"], family=family,
                                    disks={"e:\\": free}), status)

    # Each directory of two under one letter must hold the sum; under two
    # letters each holds its own; the sum is held at 2^64 - 1 megabytes.
    MERGES = [
        (["5", "d:\\x", "7", "D:\\y"], {"d:\\x": 12_000_000, "D:\\y": 12_000_000}, 0),
        (["5", "d:\\x", "7", "D:\\y"], {"d:\\x": 12_000_000, "D:\\y": 11_999_999}, 250),
        (["5", "d:\\x", "7", "D:\\y"], {"d:\\x": 11_999_999}, 250),
        (["5", "d:\\", "7", "e:\\"], {"d:\\": 5_000_000, "e:\\": 7_000_000}, 0),
        (["5", "d:\\", "7", "e:\\"], {"d:\\": 5_000_000, "e:\\": 6_999_999}, 250),
        (["18446744073709551615", "d:\\", "1", "d:\\y"], {"d:\\": MAX64}, 250),
    ]

    def test_same_letter_merge(self):
        for family in FAMILIES:
            for args, free, status in self.MERGES:
                disks = {path: Clusters(1, 1, n) if family == "win95" and n < 2**32 else
                         Clusters(0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF) if family == "win95" else n
                         for path, n in free.items()}
                with self.subTest(family=family, args=args, free=free):
                    self.check(Case(args=args, family=family, disks=disks), status)

    # Failures that Wine cannot make happen: the library does not load, the
    # function is not found, a step fails leaving no error code (read as a
    # general failure), the version record is not given (the newer call is
    # used), a drive is not ready.
    FAILURES = [
        (dict(load_error=ERROR_MOD_NOT_FOUND), ["5"], ERROR_MOD_NOT_FOUND),
        (dict(load_error=0), ["5"], ERROR_GEN_FAILURE),
        (dict(lookup_error=ERROR_PROC_NOT_FOUND), ["5"], ERROR_PROC_NOT_FOUND),
        (dict(lookup_error=0), ["5"], ERROR_GEN_FAILURE),
        (dict(disks={"c:\\": Error(0)}), ["5"], ERROR_GEN_FAILURE),
        (dict(disks={"c:\\": Error(ERROR_NOT_READY)}), ["5"], ERROR_NOT_READY),
        (dict(disks={"c:\\": Error(0)}, family="win95"), ["5"], ERROR_GEN_FAILURE),
        (dict(disks={"c:\\": 5_000_000}, family="fails"), ["5"], 0),
        # The older call needs no library.
        (dict(disks={"c:\\": C_FREE}, load_error=ERROR_MOD_NOT_FOUND, family="win95"), ["5"], 0),
    ]

    def test_failing_steps(self):
        for script, args, code in self.FAILURES:
            with self.subTest(script=script):
                boxes = [error_box(code)] if code else []
                self.check(Case(args=args, **script), code, boxes)

    # cp932's lead bytes: one takes the next byte with it, a quote included,
    # so that the quoted directory runs on to the end of the line.
    def test_lead_bytes_take_the_next_byte(self):
        line = 'roomgauge.exe 5 "c:\\ab\x81" 7 d:\\'
        disks = {"c:\\ab\x81": 5_000_000, "d:\\": 7_000_000, 'c:\\ab\x81" 7 d:\\': Error(3)}
        self.check(Case(command_line=line, disks=disks), 0)
        self.check(Case(command_line=line, disks=disks,
                        lead_bytes=tuple(range(0x81, 0xA0)) + tuple(range(0xE0, 0xFD))), 15)


class OutOfMemoryTest(ProgramTest):
    """Every allocation of a few runs failed in turn: status 8, no box,
    nothing loaded."""
    RUNS = [
        Case(args=["5"], disks={"c:\\": 5_000_000}),
        Case(args=[]),
        Case(args=["5", "d:data"]),
        Case(args=["5", "c:\\"], disks={"c:\\": Error(21)}),
        Case(args=["5", "d:\\x", "7", "D:\\y"], family="win95",
             disks={"d:\\x": Clusters(8, 512, 5000), "D:\\y": Clusters(8, 512, 5000)}),
        Case(args=["1", "z:\\", "2", TINY], disks=WINE_DISKS, family="nt4"),
    ]

    def test_each_allocation_fails_in_turn(self):
        for case in self.RUNS:
            allocations = self.run_both(case).allocations
            self.assertGreater(allocations, 0, case.line())
            for n in range(1, allocations + 1):
                with self.subTest(line=case.line(), failing=n):
                    out = self.run_both(dataclasses.replace(case, fail_allocation=n))
                    self.assertEqual(out.exit_code, 8)
                    self.assertEqual(out.boxes, [])
                    self.assertEqual(out.loads, 0)
                    self.assertEqual(out.allocations, n)


class ScriptTest(ProgramTest):
    """A changed scripted answer changes what the runner reports."""
    CHANGES = [
        ("free bytes", Case(args=["5"], disks={"c:\\": 5_000_000}),
         dict(disks={"c:\\": 4_999_999}), 0, 250),
        ("error code", Case(args=["5"], disks={"c:\\": Error(21)}),
         dict(disks={"c:\\": Error(5)}), 21, 5),
        # Windows 95 counts whole clusters of 32 KiB: 152 of them, 4980736 bytes.
        ("family", Case(args=["5"], family="win10", disks={"c:\\": 5_000_000}),
         dict(family="win95"), 0, 250),
        ("lookup", Case(args=["5"], family="win98", disks={"c:\\": 5_000_000}),
         dict(lookup_error=ERROR_PROC_NOT_FOUND), 0, ERROR_PROC_NOT_FOUND),
        ("load", Case(args=["5"], disks={"c:\\": 5_000_000}),
         dict(load_error=ERROR_MOD_NOT_FOUND), 0, ERROR_MOD_NOT_FOUND),
        ("allocation", Case(args=["5"], disks={"c:\\": 5_000_000}), dict(fail_allocation=3), 0, 8),
        ("older counts", Case(args=["5"], family="win95", disks={"c:\\": Clusters(8, 512, 1221)}),
         dict(disks={"c:\\": Clusters(8, 512, 1220)}), 0, 250),
    ]

    def test_a_changed_answer_changes_the_outcome(self):
        for what, case, change, before, after in self.CHANGES:
            with self.subTest(what=what):
                first = self.run_both(case)
                changed = dataclasses.replace(case, **change)
                second = self.run_both(changed)
                self.assertEqual((first.exit_code, second.exit_code), (before, after))
                self.assertNotEqual(first.answer(), second.answer())

    def test_an_unscripted_directory_fails_the_case(self):
        out = run_case(program("x86"), Case(args=["5", "d:\\"], disks={"c:\\": 5_000_000}))
        self.assertIn('("d:\\"): the case scripts no answer', out.failure)


def build_probe(arch, out, *defines):
    """tests/windows/callprobe.c for ARCH, linked as roomgauge.exe is: no C
    run-time, KERNEL32 and USER32 alone."""
    triplet = {"x86": "i686-w64-mingw32", "x64": "x86_64-w64-mingw32"}[arch]
    entry = "_ProbeEntry" if arch == "x86" else "ProbeEntry"
    source = os.path.join(ROOT, "tests", "windows", "callprobe.c")
    subprocess.run([f"{triplet}-gcc", "-std=c99", "-Os", "-Wall", "-Wextra", "-Werror", "-nostdlib",
                    "-e", entry, *defines, "-o", out, source, "-lkernel32", "-luser32"], check=True)
    with open(out, "rb") as f:
        return f.read()


class RefusalTest(unittest.TestCase):
    """Each stub that checks an argument refuses a wrong one; a fault, a run
    that does not end and an import outside the list fail the case. The
    probe makes every call right but the one named."""
    DISKS = {"c:\\": 5_000_000}
    REFUSALS = [
        ("version-size", "GetVersionExA with dwOSVersionInfoSize 156, not 148"),
        ("error-mode", "SetErrorMode(0x10): bits that are no error mode"),
        ("load-other", 'LoadLibraryA("USER32.DLL"): only "KERNEL32.DLL" is expected'),
        ("lookup-unloaded", "GetProcAddress of module 0x"),
        ("lookup-other", 'GetProcAddress("GetDiskFreeSpaceA"): only "GetDiskFreeSpaceExA"'),
        ("lookup-ordinal", "GetProcAddress by ordinal 1"),
        ("unscripted", 'GetDiskFreeSpaceExA("q:\\"): the case scripts no answer'),
        ("free-unloaded", "FreeLibrary of module 0x"),
        ("heap-other", "HeapAlloc on heap 0x"),
        ("heap-flags", "HeapAlloc with flags 0x8"),
        ("free-foreign", "HeapFree of 0x"),
        ("free-twice", "HeapFree of 0x"),
        ("write-past", "fault: write to unmapped memory"),
        ("use-after-free", "fault: write to unmapped memory"),
        ("box-owner", "MessageBoxA with owner window 0x"),
        ("box-type", "MessageBoxA of type 0x0, not 0x10"),
        ("endless", "no ExitProcess within"),
        ("return", "the entry point returned instead of calling ExitProcess"),
    ]

    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp()
        cls.probes = {arch: build_probe(arch, os.path.join(cls.work, f"probe-{arch}.exe"))
                      for arch in ARCHES}

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work)

    def test_the_probe_passes_when_every_call_is_right(self):
        for arch in ARCHES:
            out = run_case(self.probes[arch], Case(args=["none"], disks=self.DISKS))
            self.assertIsNone(out.failure, arch)
            self.assertEqual((out.exit_code, out.boxes, out.loads, out.live_blocks),
                             (0, [("caption", "text")], 0, 0), arch)

    def test_each_wrong_call_is_refused(self):
        for arch in ARCHES:
            for wrong, refusal in self.REFUSALS:
                with self.subTest(arch=arch, wrong=wrong):
                    out = run_case(self.probes[arch], Case(args=[wrong], disks=self.DISKS),
                                   bound=100_000)
                    self.assertIn(refusal, out.failure or "")

    def test_a_misaligned_x64_call_is_refused(self):
        out = run_case(self.probes["x64"], Case(args=["misaligned"], disks=self.DISKS))
        self.assertRegex(out.failure or "",
                         r"^GetLastError called with rsp 0x[0-9a-f]+, not 16-byte aligned")

    def test_the_first_windows_95_release_lacks_the_newer_call(self):
        for arch in ARCHES:
            out = run_case(self.probes[arch], Case(args=["none"], family="win95", disks=self.DISKS))
            self.assertIsNone(out.failure, arch)
            self.assertEqual(out.exit_code, ERROR_PROC_NOT_FOUND, arch)

    def test_an_import_outside_the_list_is_refused(self):
        for arch in ARCHES:
            probe = build_probe(arch, os.path.join(self.work, f"extra-{arch}.exe"),
                                "-DEXTRA_IMPORT")
            out = run_case(probe, Case(args=["none"], disks=self.DISKS))
            self.assertEqual(out.failure, "not loaded: imports KERNEL32.dll:GetTickCount", arch)

    # stdcall pops the callee's arguments: each stub pops as many bytes as
    # mingw-w64's import libraries name in the decorated symbol (_Name@bytes).
    def test_stubs_pop_what_the_import_libraries_say(self):
        popped = {}
        for library in ("kernel32", "user32"):
            archive = f"/usr/i686-w64-mingw32/lib/lib{library}.a"
            symbols = subprocess.run(["i686-w64-mingw32-nm", archive], check=True,
                                     capture_output=True, text=True).stdout
            popped.update((m.group(1), int(m.group(2)))
                          for m in re.finditer(r" T _(\w+)@(\d+)$", symbols, re.M))
        stubs = {name: sig for table in list(SIGNATURES.values()) + [LOOKED_UP]
                 for name, sig in table.items()}
        for name, (args, _) in stubs.items():
            self.assertEqual(4 * len(args), popped[name], name)


if __name__ == "__main__":
    unittest.main()
