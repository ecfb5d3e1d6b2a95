"""The facts that the Windows checks share, each read from its one home:
the message texts (tests/messages/, the golden copy every test compares the
boxes with) and the table of check runs (check-runs.txt, made both under
Wine and in the emulator)."""

import os

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))


def message_text(name, code=None):
    """A caption or text of the program's boxes, tests/messages/NAME.txt (the
    file's one closing line feed is not part of it), with CODE for {code}."""
    with open(os.path.join(ROOT, "tests", "messages", name + ".txt"), encoding="utf-8") as f:
        text = f.read()
    text = text[:-1] if text.endswith("\n") else text
    return text if code is None else text.replace("{code}", str(code))


def box_of(kind):
    """The (caption, text) of a box named as the table names it: usage,
    not-absolute or query-failed:CODE; none for none."""
    if kind == "none":
        return None
    if kind == "usage":
        return (message_text("usage-caption"), message_text("usage"))
    if kind == "not-absolute":
        return (message_text("error-caption"), message_text("not-absolute"))
    if kind.startswith("query-failed:"):
        return (message_text("error-caption"), message_text("query-failed", int(kind.split(":")[1])))
    raise ValueError(f"check-runs.txt: no box kind {kind}")


def check_runs(work, tiny):
    """The runs of check-runs.txt, {work} and {tiny} put in: a list of
    (status, box kind, arguments, whether the run needs the folder mount)."""
    runs = []
    with open(os.path.join(ROOT, "tests", "windows", "check-runs.txt"), encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            status, box, *args = line.split("\t")
            mount = "{tiny}" in line
            args = [a.replace("{work}", work).replace("{tiny}", tiny) for a in args]
            runs.append((int(status), box, args, mount))
    return runs


def program_path(arch):
    """The Windows program of ARCH (x86 or x64) under check:
    build/windows-ARCH/roomgauge.exe, or the one ROOMGAUGE_EXE_X86 or
    ROOMGAUGE_EXE_X64 names."""
    return os.environ.get(f"ROOMGAUGE_EXE_{arch.upper()}",
                          os.path.join(ROOT, "build", f"windows-{arch}", "roomgauge.exe"))


# The calls that tell a query's story, as the emulator logs them and as the
# Wine checks read them from Wine's relay trace: the error mode set first
# (then the previous mode with SEM_FAILCRITICALERRORS and
# SEM_NOOPENFILEERRORBOX added), then each query.
START_CALLS = ["SetErrorMode(0x00000000)", "SetErrorMode(previous | 0x8001)"]


def query_calls(family, path, outcome):
    """The calls of one query: the newer call, reached through the library,
    or on the first Windows 95 release (win95) the older one."""
    if family == "win95":
        return ["GetVersionExA", f'GetDiskFreeSpaceA("{path}") {outcome}']
    return ["GetVersionExA", 'LoadLibraryA("KERNEL32.DLL") ok',
            'GetProcAddress(that module, "GetDiskFreeSpaceExA") ok',
            f'GetDiskFreeSpaceExA("{path}") {outcome}', "FreeLibrary(that module)"]
