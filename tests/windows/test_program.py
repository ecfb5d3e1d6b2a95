"""What the shipped Windows program of one architecture (ROOMGAUGE_ARCH,
x86 or x64) is made of, read from its file: its imports, its header, its
manifest, its version record and its size."""

import os
import re
import subprocess
import unittest
import xml.etree.ElementTree as ET

from emulator import Image, allowed_imports
from golden import ROOT, program_path

ARCH = os.environ.get("ROOMGAUGE_ARCH", "x86")
TRIPLET = {"x86": "i686-w64-mingw32", "x64": "x86_64-w64-mingw32"}[ARCH]
SIZE_LIMIT = 12288


def build_version():
    """The version a build of this checkout names itself by, and the release
    and the count of commits since it: CHANGELOG.md's top released section,
    and for a later commit RELEASE+N.gHASH (from git; outside git, N is 0)."""
    with open(os.path.join(ROOT, "CHANGELOG.md"), encoding="utf-8") as f:
        heading = re.search(r"^## [0-9]+\.[0-9]+\.[0-9]+ .*$", f.read(), re.M).group(0)
    release = heading.split()[1]

    def git(*args):
        return subprocess.run(["git", "-C", ROOT, *args], check=True, capture_output=True,
                              text=True).stdout.strip()
    try:
        commit = git("log", "-1", "--format=%H", "-S" + heading, "--", "CHANGELOG.md")
        since = int(git("rev-list", "--count", f"{commit}..HEAD"))
    except (OSError, subprocess.CalledProcessError):
        return release, release, 0
    if since == 0:
        return release, release, 0
    return f"{release}+{since}.g{git('rev-parse', '--short=7', 'HEAD')}", release, since


class ProgramFileTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.path = program_path(ARCH)
        with open(cls.path, "rb") as f:
            cls.data = f.read()
        cls.image = Image(cls.data)


class ImportsTest(ProgramFileTest):
    """A GUI-subsystem program that imports from KERNEL32 and USER32 alone,
    only the functions of emulator.allowed_imports, and reaches
    GetDiskFreeSpaceExA only at run time (the earliest Windows 95 systems
    lack it)."""

    def test_imports(self):
        self.assertEqual(self.image.machine, {"x86": 0x14C, "x64": 0x8664}[ARCH])
        self.assertEqual(self.image.header_field(68), 2, "the subsystem is not Windows GUI (2)")
        imports = self.image.imports()
        print(f"{self.path}: {len(self.data)} bytes, imports: {' '.join(imports)}")
        self.assertTrue(imports, "no import read")
        self.assertEqual({i.split(":")[0].lower() for i in imports}, {"kernel32.dll", "user32.dll"})
        self.assertNotIn("KERNEL32.dll:GetDiskFreeSpaceExA", imports)
        self.assertIn("KERNEL32.dll:GetDiskFreeSpaceA", imports)
        self.assertEqual(sorted(set(imports) - allowed_imports()), [], "imports outside the list")


class HeaderVersionTest(ProgramFileTest):
    """The 32-bit program declares Windows 4.0 (95 and NT 4) as the system
    and subsystem it needs."""

    def test_windows_4_0(self):
        fields = {"MajorOperatingSystemVersion": 40, "MinorOperatingSystemVersion": 42,
                  "MajorSubsystemVersion": 48, "MinorSubsystemVersion": 50}
        seen = {name: self.image.header_field(offset) for name, offset in fields.items()}
        print(f"{self.path}: {seen}")
        self.assertEqual(seen, {"MajorOperatingSystemVersion": 4, "MinorOperatingSystemVersion": 0,
                                "MajorSubsystemVersion": 4, "MinorSubsystemVersion": 0})


# Namespaces of the manifest.
ASM_V1 = "{urn:schemas-microsoft-com:asm.v1}"
ASM_V3 = "{urn:schemas-microsoft-com:asm.v3}"
COMPATIBILITY = "{urn:schemas-microsoft-com:compatibility.v1}"
SETTINGS_2005 = "{http://schemas.microsoft.com/SMI/2005/WindowsSettings}"
SETTINGS_2016 = "{http://schemas.microsoft.com/SMI/2016/WindowsSettings}"
# The systems the manifest declares, by the identifiers Windows gives them.
SUPPORTED_OS = {
    "{e2011457-1546-43c5-a5fe-008deee3d3f0}": "Vista",
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}": "7",
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}": "8",
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}": "8.1",
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}": "10 and 11",
}


class ManifestTest(ProgramFileTest):
    """The application manifest, where the loader looks for it (RT_MANIFEST,
    identifier 1): runs as the invoking user without an elevation prompt,
    declares the systems from Vista to 10 and 11, is aware of per-monitor DPI
    and uses common controls 6."""

    def test_manifest(self):
        manifests = {key: value for key, value in self.image.resources().items()
                     if key[:2] == (24, 1)}
        self.assertEqual(len(manifests), 1, "no manifest, or more than one, of identifier 1")
        text = next(iter(manifests.values()))
        root = ET.fromstring(text)
        self.assertEqual(root.tag, ASM_V1 + "assembly")
        identity = root.find(ASM_V1 + "assemblyIdentity")
        self.assertEqual((identity.get("name"), identity.get("version")),
                         ("roomgauge", "{1}.{2}".format(*build_version())))
        level = root.find(f".//{ASM_V3}requestedExecutionLevel")
        self.assertEqual((level.get("level"), level.get("uiAccess")), ("asInvoker", "false"))
        seen = [os_.get("Id") for os_ in root.iter(COMPATIBILITY + "supportedOS")]
        self.assertEqual(sorted(SUPPORTED_OS.get(i, i) for i in seen), sorted(SUPPORTED_OS.values()),
                         "the systems declared")
        self.assertEqual(root.find(f".//{SETTINGS_2005}dpiAware").text, "true/pm")
        self.assertEqual(root.find(f".//{SETTINGS_2016}dpiAwareness").text, "PerMonitorV2")
        dependencies = [(d.get("name"), d.get("version"), d.get("publicKeyToken"))
                        for d in root.findall(f".//{ASM_V1}dependentAssembly/{ASM_V1}assemblyIdentity")]
        self.assertEqual(dependencies,
                         [("Microsoft.Windows.Common-Controls", "6.0.0.0", "6595b64144ccf1df")])
        print(f"{self.path}: manifest of {len(text)} bytes, systems "
              f"{', '.join(SUPPORTED_OS[i] for i in seen)}")


class VersionRecordTest(ProgramFileTest):
    """The version record with the project's version, read back by windres."""

    def test_version_record(self):
        version, release, since = build_version()
        quad = release.replace(".", ", ") + f", {since}"
        rc = subprocess.run([f"{TRIPLET}-windres", "-J", "coff", "-O", "rc", "-i", self.path],
                            check=True, capture_output=True, text=True).stdout
        for want in ["1 VERSIONINFO", f"FILEVERSION {quad}", f"PRODUCTVERSION {quad}",
                     'VALUE "ProductName", "roomgauge"', 'VALUE "OriginalFilename", "roomgauge.exe"',
                     'VALUE "InternalName", "roomgauge"', f'VALUE "FileVersion", "{version}"',
                     f'VALUE "ProductVersion", "{version}"']:
            with self.subTest(want=want):
                self.assertIn(want, rc)
        self.assertRegex(rc, r'VALUE "FileDescription", "[^"]+"')


class SizeTest(ProgramFileTest):
    """At most 12 KiB, shown beside the floor: a plain C program making the
    same calls with no run-time and the same resources (bench/windows-floor.c,
    built beside the program by the windows preset)."""

    def test_size(self):
        size = len(self.data)
        floor = os.path.getsize(os.path.join(os.path.dirname(self.path), "windows-floor.exe"))
        print(f"windows-{ARCH}: roomgauge.exe {size} bytes (at most {SIZE_LIMIT}), floor {floor} bytes,"
              f" {size / floor:.2f} times the floor")
        self.assertLessEqual(size, SIZE_LIMIT)
