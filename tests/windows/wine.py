"""Runs Windows programs under Wine for the Wine checks: one Wine prefix
and its persistent server for the whole test run (made and ended by the
fixture of the windows preset), the system Wine plays, its relay trace read
back as the calls of the program's own code, and a virtual display.

An architecture (arch) is x86, the 32-bit program, run in Wine's WoW64 mode
with Wine's 32-bit Windows DLLs (WINEDLLPATH), or x64.

Settings from the environment: ROOMGAUGE_WINEPREFIX (the prefix),
ROOMGAUGE_WINE_I386_DLLS (the 32-bit DLLs' directory), ROOMGAUGE_PROBES (the
directory of the probes built for the checks: boxprobe-x86.exe,
boxprobe-x64.exe, ia32probe.exe)."""

import os
import re
import select
import shutil
import subprocess

from emulator import Image
from golden import ROOT

WINE = shutil.which("wine64") or "/usr/lib/wine/wine64"
WINESERVER = shutil.which("wineserver") or "/usr/lib/wine/wineserver"
PREFIX = os.environ.get("ROOMGAUGE_WINEPREFIX", os.path.join(ROOT, "build", "windows", "wineprefix"))
I386_DLLS = os.environ.get("ROOMGAUGE_WINE_I386_DLLS",
                           os.path.join(ROOT, "build", "libwine-i386", "usr", "lib", "i386-linux-gnu", "wine"))
PROBES = os.environ.get("ROOMGAUGE_PROBES", os.path.join(ROOT, "build", "windows"))
RUN_SECONDS = 120


def environment(arch, debug="-all", display=None):
    env = dict(os.environ, WINEPREFIX=PREFIX, WINEDEBUG=debug)
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "WINEDLLPATH"):
        env.pop(name, None)
    if display:
        env["DISPLAY"] = display
    if arch == "x86":
        env["WINEDLLPATH"] = I386_DLLS
    return env


def run(arch, args, debug="-all", display=None, output=None, through=()):
    """Runs a Windows program (args[0]) under Wine, bounded, and returns its
    exit status (124 when the bound ended it). output: a file for what Wine
    and the program print (to a file: Wine's own processes, which stay with
    the server, would hold a pipe open). through: a command that the run is
    made by, as nsenter ...."""
    try:
        return subprocess.run([*through, WINE, *args], env=environment(arch, debug, display),
                              stdin=subprocess.DEVNULL, stdout=output or subprocess.DEVNULL,
                              stderr=subprocess.STDOUT if output else subprocess.DEVNULL,
                              timeout=RUN_SECONDS).returncode
    except subprocess.TimeoutExpired:
        return 124


def server_start(through=()):
    """Starts the prefix's Wine server persistent, so that it stays between
    runs: a server that ends a few seconds after its last client can be
    ending just as the next run connects, which then fails at random. A
    server already running for the prefix makes the new one end with 2."""
    status = subprocess.run([*through, WINESERVER, "-p"], env=environment("x64"),
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL).returncode
    if status not in (0, 2):
        raise RuntimeError(f"wineserver -p ended with {status}")


def server_stop(through=()):
    """Ends the prefix's Wine processes and server and waits, bounded."""
    for option in ("-k", "-w"):
        try:
            subprocess.run([*through, WINESERVER, option], env=environment("x64"), timeout=60,
                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
        except subprocess.TimeoutExpired:
            pass


def server_restart():
    """Ends the prefix's Wine processes, so that the next run starts Wine's
    desktop anew (with the display of that moment)."""
    server_stop()
    server_start()


def reg(*args):
    status = run("x64", ["reg", *args, "/f"])
    if status != 0:
        raise RuntimeError(f"wine reg {' '.join(args)} ended with {status}")


def set_version(version):
    """The system Wine plays (the Version value under HKCU\\Software\\Wine:
    win95, win98, nt40, winxp, win10); None, Wine's default."""
    if version:
        reg("add", "HKCU\\Software\\Wine", "/v", "Version", "/d", version)
    else:
        reg("delete", "HKCU\\Software\\Wine", "/v", "Version")


def path_of(path):
    """The Windows name of a path of this machine (Wine's z: is its root)."""
    return "z:" + os.path.realpath(path).replace("/", "\\")


def i386_dlls_present():
    return os.path.isfile(os.path.join(I386_DLLS, "i386-windows", "kernel32.dll"))


def runs_32bit_code():
    """Whether this machine runs 32-bit x86 code under Wine at all: a 32-bit
    Windows program that only ends with status 123 must end so. Some virtual
    machines refuse 32-bit code segments outright; there no 32-bit program
    can run, whatever it is."""
    return run("x86", [os.path.join(PROBES, "ia32probe.exe")]) == 123


# The calls the relay trace is limited to; each query's whole story is told
# by them.
RELAY_CALLS = ("KERNEL32.SetErrorMode", "KERNEL32.GetVersionExA", "KERNEL32.LoadLibraryA",
               "KERNEL32.GetProcAddress", "KERNEL32.GetDiskFreeSpaceExA",
               "KERNEL32.GetDiskFreeSpaceA", "KERNEL32.FreeLibrary", "KERNEL32.GetLastError",
               "user32.MessageBoxA")


def relay_trace_start():
    reg("add", "HKCU\\Software\\Wine\\Debug", "/v", "RelayInclude", "/d", ";".join(RELAY_CALLS))


def relay_trace_end():
    reg("delete", "HKCU\\Software\\Wine\\Debug", "/v", "RelayInclude")


def relay_run(arch, exe, trace, args):
    """Runs the program with the relay trace (and the version record Wine
    hands out, and the modules it loads) written to the file TRACE; returns
    its exit status."""
    with open(trace, "wb") as output:
        return run(arch, [exe, *args], debug="+relay,+ver,+loaddll", output=output)


RE_LOADED = re.compile(r'^([0-9a-f]+):trace:loaddll:.*Loaded L".*roomgauge\.exe" at ([0-9A-Fa-f]+)')
RE_CALL = re.compile(r"^([0-9a-f]+):Call (KERNEL32|user32)\.([A-Za-z]+)\((.*)\) ret=([0-9a-f]+)$")
RE_RET = re.compile(r"^([0-9a-f]+):Ret  (KERNEL32|user32)\.([A-Za-z]+)\(\) retval=([0-9a-f]+)"
                    r" ret=([0-9a-f]+)$")
RE_ARG = re.compile(r'([0-9a-fA-F]+)( "((\\.|[^"\\])*)")?(,|$)')
RE_VERSION = re.compile(r"version_init got ([0-9.]*) platform ([0-9]*) build ([0-9a-f]*)")


def relay_args(text):
    """A relay argument list (hex values, and pointers followed by their
    quoted text): a text where there is one, else the value."""
    args, at = [], 0
    while at < len(text):
        match = RE_ARG.match(text, at)
        if not match or match.end() == at:
            break
        if match.group(2):
            args.append('"' + match.group(3).replace("\\\\", "\\") + '"')
        else:
            args.append(match.group(1))
        at = match.end()
    return args


def relay_call_log(exe, trace_text):
    """The traced calls that the program's own code made (by the thread that
    loaded it, the program's only one, with a return address in the image of
    EXE: other processes of the trace, as Wine's desktop, have their images
    at the same address), from its first SetErrorMode on, one a line, with
    the module handle and the error mode put in words so that runs and
    architectures compare, as the emulator logs them."""
    with open(exe, "rb") as f:
        size = Image(f.read()).header_field(56, 4)
    thread, base, end = None, -1, -1
    name = args = None
    started, module, mode = False, None, None
    calls = []
    for line in trace_text.splitlines():
        if thread is None:
            match = RE_LOADED.match(line)
            if match:
                thread, base = match.group(1), int(match.group(2), 16)
                end = base + size
            continue
        if not line.startswith(thread + ":"):
            continue
        call = RE_CALL.match(line)
        if call:
            if base <= int(call.group(5), 16) < end:
                name, args = call.group(3), call.group(4)
            continue
        ret = RE_RET.match(line)
        if not (name and ret and ret.group(3) == name and base <= int(ret.group(5), 16) < end):
            continue
        value = int(ret.group(4), 16)
        outcome = "ok" if value else "failed"
        split = relay_args(args)
        if name == "SetErrorMode":
            started = True
        if not started:
            name = None
            continue
        if name == "SetErrorMode":
            if mode is not None and int(split[0], 16) == mode | 0x8001:
                calls.append("SetErrorMode(previous | 0x8001)")
            else:
                calls.append(f"SetErrorMode(0x{split[0]})")
            mode = value
        elif name == "LoadLibraryA":
            module = value
            calls.append(f"LoadLibraryA({split[0]}) {outcome}")
        elif name in ("GetProcAddress", "FreeLibrary"):
            handle = "that module" if module is not None and int(split[0], 16) == module else split[0]
            if len(split) > 1:
                calls.append(f"{name}({handle}, {split[1]}) {outcome}")
            else:
                calls.append(f"{name}({handle})")
        elif name in ("GetDiskFreeSpaceExA", "GetDiskFreeSpaceA"):
            calls.append(f"{name}({split[0]}) {outcome}")
        elif name == "GetLastError":
            calls.append(f"GetLastError() = {value}")
        elif name == "MessageBoxA":
            calls.append(f"MessageBoxA({split[2]}, {split[1]}, 0x{split[3]})")
        else:
            calls.append(name)
        name = None
    return calls


def trace_excerpt(trace_text, lines=60):
    """The trace's lines about the traced calls and the loading, for a
    failure's report."""
    wanted = re.compile(r'(Call|Ret)  ?(KERNEL32|user32)\.|version_init|roomgauge\.exe" at')
    return "\n".join([line for line in trace_text.splitlines() if wanted.search(line)][:lines])


def version_record(trace_text):
    """The version record Wine handed out, from a run's +ver trace:
    (numbers, platform, build) as texts, or None."""
    match = RE_VERSION.search(trace_text)
    return match.groups() if match else None


class Display:
    """A virtual X display (Xvfb) of its own: the server picks a free display
    number and reports it when it accepts connections."""

    def __init__(self, screen="1024x768x24"):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", screen,
                                         "-nolisten", "tcp"], pass_fds=(write_end,),
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        while not number.endswith(b"\n"):
            ready, _, _ = select.select([read_end], [], [], 30)
            chunk = os.read(read_end, 16) if ready else b""
            if not chunk:
                break
            number += chunk
        os.close(read_end)
        if not number.strip():
            self.stop()
            raise RuntimeError("no virtual display came up")
        self.name = ":" + number.decode().strip()

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()
