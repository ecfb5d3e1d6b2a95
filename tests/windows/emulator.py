#!/usr/bin/python3
"""Runs a stripped roomgauge.exe, 32-bit or 64-bit, instruction by instruction
in a CPU emulator (Unicorn) over a scripted Windows of the tests' own.

The image is mapped as the Windows loader maps it: headers and sections at
their addresses with their protections, moved to a base other than the
preferred one when the image allows it (its relocations applied), and every
entry of its import table pointed at a stub. Execution starts at the entry
point on a stack of its own and ends when the program calls ExitProcess.

The stubs answer the calls the programs import, with each architecture's
calling convention: stdcall on x86 (arguments on the stack, popped by the
callee), the Windows x64 convention on x64 (rcx, rdx, r8, r9, 32 bytes of
home space, further arguments on the stack, rsp 16-byte aligned before the
call). Like the system, a stub leaves the volatile registers changed, fills
the home space and, for a 32-bit result on x64, the upper half of rax: a
caller relying on anything else is caught.

What a case does not script, a call with arguments the stubs do not expect,
an import outside the list, a fault, and a run past a bound of instructions
all end the run as failed (Outcome.failure).

Usable as a program: emulator.py [OPTION...] EXE ARG... prints the outcome.
"""

import argparse
import dataclasses
import struct
import sys
from typing import Dict, List, Optional, Tuple, Union

import unicorn
from unicorn import x86_const as X

# The Windows error codes the scripted system sets.
ERROR_FILE_NOT_FOUND = 2
ERROR_PATH_NOT_FOUND = 3
ERROR_NOT_READY = 21
ERROR_GEN_FAILURE = 31
ERROR_INSUFFICIENT_BUFFER = 122
ERROR_MOD_NOT_FOUND = 126
ERROR_PROC_NOT_FOUND = 127

# The system families: the version record GetVersionExA hands out
# (major, minor, build number, platform id, service-pack text) and whether
# GetProcAddress finds GetDiskFreeSpaceExA there (the first Windows 95 release
# lacks it). "fails": GetVersionExA itself fails.
@dataclasses.dataclass(frozen=True)
class Family:
    major: int
    minor: int
    build: int
    platform: int
    service_pack: str
    has_free_space_ex: bool


FAMILIES = {
    "win95": Family(4, 0, 0x040003B6, 1, "", False),  # build low word 950
    "win98": Family(4, 10, 0x040A07CE, 1, " ", True),  # 4.10.1998
    "nt4": Family(4, 0, 1381, 2, "Service Pack 6", True),
    "win10": Family(10, 0, 19045, 2, "", True),
    "fails": None,
}


# A directory's scripted answer: free bytes (an int; see
# call_GetDiskFreeSpaceA for the older call's view of them), the older call's
# counts (the newer call gives their product), or an error code that either
# call fails with.
@dataclasses.dataclass(frozen=True)
class Clusters:
    sectors_per_cluster: int
    bytes_per_sector: int
    free_clusters: int

    def free_bytes(self):
        return self.sectors_per_cluster * self.bytes_per_sector * self.free_clusters


@dataclasses.dataclass(frozen=True)
class Error:
    code: int


Answer = Union[int, Clusters, Error]


@dataclasses.dataclass
class Case:
    """One run: the arguments after the program's name (quoted into a command
    line as the C run-time splits it) or a whole command line; the system
    family; each directory's answer; the LoadLibraryA and GetProcAddress
    failures; the allocation (counted from 1) that fails, if any; the bytes
    IsDBCSLeadByte calls lead bytes; the error mode the process starts
    with."""
    args: List[str] = dataclasses.field(default_factory=list)
    command_line: Optional[str] = None
    family: str = "win10"
    disks: Dict[str, Answer] = dataclasses.field(default_factory=dict)
    load_error: Optional[int] = None
    lookup_error: Optional[int] = None
    fail_allocation: Optional[int] = None
    lead_bytes: Tuple[int, ...] = ()
    error_mode: int = 0x0002

    def line(self):
        if self.command_line is not None:
            return self.command_line
        return " ".join(quote_argument(a) for a in ["roomgauge.exe"] + self.args)


def quote_argument(text):
    """An argument as a command line carries it so that the C run-time's
    rules split it back out: quoted when empty or holding a blank or a quote,
    with the backslashes before a quote doubled."""
    if text and not any(c in text for c in ' \t"'):
        return text
    out, slashes = '"', 0
    for c in text:
        if c == "\\":
            slashes += 1
            continue
        if c == '"':
            out += "\\" * (2 * slashes + 1) + '"'
        else:
            out += "\\" * slashes + c
        slashes = 0
    return out + "\\" * (2 * slashes) + '"'


@dataclasses.dataclass
class Outcome:
    """What a run did. failure is None for a run that ended through
    ExitProcess with every call as expected; exit_code is then its
    argument."""
    exit_code: Optional[int] = None
    boxes: List[Tuple[str, str]] = dataclasses.field(default_factory=list)
    loads: int = 0  # LoadLibraryA successes not yet released
    live_blocks: int = 0  # heap blocks allocated and not freed at the end
    allocations: int = 0  # HeapAlloc calls
    error_mode: int = 0
    calls: List[str] = dataclasses.field(default_factory=list)  # see story()
    blocks_run: int = 0  # translation blocks entered, a measure of the work done
    failure: Optional[str] = None

    def answer(self):
        """The result a user of the program sees, the state it leaves and the
        allocations it made, which the two architectures must agree on."""
        return (self.failure, self.exit_code, self.boxes, self.loads, self.live_blocks,
                self.allocations, self.error_mode, self.story())

    def story(self):
        """The calls that tell a query's story (as the Windows check reads them
        from Wine's relay trace), one a line."""
        kept = ("SetErrorMode", "GetVersionExA", "LoadLibraryA", "GetProcAddress",
                "GetDiskFreeSpace", "FreeLibrary", "GetLastError", "MessageBoxA")
        return [c for c in self.calls if c.startswith(kept)]


class Refused(Exception):
    """A call the scripted Windows does not expect, or the script lacks."""


class Exited(Exception):
    def __init__(self, code):
        super().__init__(code)
        self.code = code


# The imports the stubs answer, which are the imports the program may have
# (windows.ARCH.imports checks the program's table against them): functions
# of KERNEL32 and USER32 that the first Windows 95 release and NT 4 both have
# (this list says so, not what Wine happens to offer). Argument kinds and the
# result's kind. "p" is a
# pointer or handle (the register's full width), "u32" a 32-bit value, "u8" a
# byte; "none" for no result. On x86 each argument is 4 bytes on the stack.
SIGNATURES = {
    "KERNEL32.dll": {
        "ExitProcess": (("u32",), "none"),
        "GetCommandLineA": ((), "p"),
        "GetVersionExA": (("p",), "u32"),
        "LoadLibraryA": (("p",), "p"),
        "GetProcAddress": (("p", "p"), "p"),
        "FreeLibrary": (("p",), "u32"),
        "GetDiskFreeSpaceA": (("p", "p", "p", "p", "p"), "u32"),
        "GetLastError": ((), "u32"),
        "SetErrorMode": (("u32",), "u32"),
        "IsDBCSLeadByte": (("u8",), "u32"),
        "GetProcessHeap": ((), "p"),
        "HeapAlloc": (("p", "u32", "p"), "p"),
        "HeapFree": (("p", "u32", "p"), "u32"),
    },
    "USER32.dll": {
        "MessageBoxA": (("p", "p", "p", "u32"), "u32"),
    },
}


def allowed_imports():
    """The imports the program may have, as DLL:function."""
    return {f"{dll}:{name}" for dll, names in SIGNATURES.items() for name in names}


# Reached only through GetProcAddress, never imported.
LOOKED_UP = {"GetDiskFreeSpaceExA": (("p", "p", "p", "p"), "u32")}

OSVERSIONINFOA_SIZE = 148
MB_ICONERROR = 0x10
IDOK = 1
# The error-mode bits a program may set.
SEM_ALL = 0x0001 | 0x0002 | 0x0004 | 0x8000
PAGE = 0x1000
GARBAGE = 0xA5C3A5C3A5C3A5C3


@dataclasses.dataclass(frozen=True)
class Layout:
    """Where an architecture's process puts things. On x64 everything the
    program is handed lies above 4 GiB, where a pointer cut to 32 bits
    faults."""
    width: int
    load_base: int  # for an image that may be moved
    stack_top: int
    stack_size: int
    heap_start: int
    process_heap: int
    kernel32: int
    stubs: int
    data: int  # the command line and the return address of the entry


LAYOUTS = {
    0x14C: Layout(4, 0x10000000, 0x00300000, 0x100000, 0x20000000, 0x00150000, 0x7C800000,
                  0x7FF00000, 0x7FFD0000),
    0x8664: Layout(8, 0x7FF610000000, 0x2_0030_0000, 0x100000, 0x3_0000_0000, 0x2_8000_0000,
                   0x7FFA_1000_0000, 0x7FFB_0000_0000, 0x7FFC_0000_0000),
}


def page_up(n):
    return (n + PAGE - 1) & ~(PAGE - 1)


class Image:
    """The parts of a PE file the loader reads."""

    def __init__(self, data):
        self.data = data
        if data[:2] != b"MZ":
            raise Refused("not an MZ executable")
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[pe:pe + 4] != b"PE\0\0":
            raise Refused("no PE header")
        self.machine, nsections, _, _, _, opt_size, _ = struct.unpack_from("<HHIIIHH", data, pe + 4)
        if self.machine not in LAYOUTS:
            raise Refused(f"machine {self.machine:#x} is neither x86 nor x64")
        opt = pe + 24
        magic = struct.unpack_from("<H", data, opt)[0]
        self.entry = struct.unpack_from("<I", data, opt + 16)[0]
        if magic == 0x10B:
            self.image_base = struct.unpack_from("<I", data, opt + 28)[0]
            dirs = opt + 96
        elif magic == 0x20B:
            self.image_base = struct.unpack_from("<Q", data, opt + 24)[0]
            dirs = opt + 112
        else:
            raise Refused(f"optional header magic {magic:#x}")
        if (magic == 0x20B) != (self.machine == 0x8664):
            raise Refused("optional header and machine disagree")
        self.size_of_image, self.size_of_headers = struct.unpack_from("<II", data, opt + 56)
        self.dll_characteristics = struct.unpack_from("<H", data, opt + 70)[0]
        ndirs = struct.unpack_from("<I", data, dirs - 4)[0]
        self.directories = [struct.unpack_from("<II", data, dirs + 8 * i) for i in range(ndirs)]
        self.sections = []
        for i in range(nsections):
            at = opt + opt_size + 40 * i
            name = data[at:at + 8].rstrip(b"\0").decode("latin-1")
            vsize, rva, raw_size, raw_at = struct.unpack_from("<IIII", data, at + 8)
            flags = struct.unpack_from("<I", data, at + 36)[0]
            self.sections.append((name, rva, vsize, raw_at, raw_size, flags))

    def directory(self, index):
        return self.directories[index] if index < len(self.directories) else (0, 0)

    def header_field(self, offset, size=2):
        """A field of the optional header by its offset (the same in PE32 and
        PE32+ from SectionAlignment to DllCharacteristics)."""
        pe = struct.unpack_from("<I", self.data, 0x3C)[0]
        return int.from_bytes(self.data[pe + 24 + offset:pe + 24 + offset + size], "little")

    def at(self, rva):
        """The file offset of an address of the image."""
        for _, start, vsize, raw_at, raw_size, _ in self.sections:
            if start <= rva < start + max(vsize, raw_size):
                return raw_at + rva - start
        raise Refused(f"address {rva:#x} lies in no section")

    def text(self, rva):
        end = self.data.index(b"\0", self.at(rva))
        return self.data[self.at(rva):end].decode("latin-1")

    def imports(self):
        """The import table, read from the file: DLL:function (or
        DLL:#ordinal) in its order."""
        width = 8 if self.machine == 0x8664 else 4
        found = []
        rva = self.directory(1)[0]
        while rva:
            lookup, _, _, name_rva, iat = struct.unpack_from("<IIIII", self.data, self.at(rva))
            if name_rva == 0:
                break
            dll = self.text(name_rva)
            entry_at = self.at(lookup or iat)
            while True:
                entry = int.from_bytes(self.data[entry_at:entry_at + width], "little")
                if entry == 0:
                    break
                if entry >> (8 * width - 1):
                    found.append(f"{dll}:#{entry & 0xFFFF}")
                else:
                    found.append(f"{dll}:{self.text((entry & 0x7FFFFFFF) + 2)}")
                entry_at += width
            rva += 20
        return found

    def resources(self):
        """The resources, read from the file: {(type, name, language): bytes},
        types and names by number (or by text where they have one)."""
        base = self.directory(2)[0]
        found = {}

        def walk(offset, path):
            named, numbered = struct.unpack_from("<HH", self.data, self.at(base + offset) + 12)
            for i in range(named + numbered):
                key, target = struct.unpack_from("<II", self.data, self.at(base + offset) + 16 + 8 * i)
                if key & 0x80000000:
                    at = self.at(base + (key & 0x7FFFFFFF))
                    length = struct.unpack_from("<H", self.data, at)[0]
                    key = self.data[at + 2:at + 2 + 2 * length].decode("utf-16-le")
                if target & 0x80000000:
                    walk(target & 0x7FFFFFFF, path + (key,))
                else:
                    rva, size = struct.unpack_from("<II", self.data, self.at(base + target))
                    found[path + (key,)] = self.data[self.at(rva):self.at(rva) + size]
        if base:
            walk(0, ())
        return found


class Machine:
    """One process: the image loaded, the stubs in place, and the scripted
    system's state."""

    def __init__(self, exe_bytes, case):
        self.case = case
        self.image = Image(exe_bytes)
        self.layout = LAYOUTS[self.image.machine]
        self.x64 = self.image.machine == 0x8664
        if case.family not in FAMILIES:
            raise Refused(f"no system family {case.family}")
        self.family = FAMILIES[case.family]
        mode = unicorn.UC_MODE_64 if self.x64 else unicorn.UC_MODE_32
        self.uc = unicorn.Uc(unicorn.UC_ARCH_X86, mode)
        self.outcome = Outcome(error_mode=case.error_mode)
        self.last_error = 0
        self.answered_mode: Optional[int] = None
        self.loaded = 0
        self.blocks: Dict[int, Tuple[int, int, int]] = {}  # address -> (size, mapping, its size)
        self.next_block = self.layout.heap_start
        self.stub_names: Dict[int, str] = {}
        self.fault: Optional[str] = None
        self.map_image()
        self.map_process()

    # -- memory ---------------------------------------------------------
    def read_ptr(self, address):
        fmt = "<Q" if self.x64 else "<I"
        return struct.unpack(fmt, self.uc.mem_read(address, self.layout.width))[0]

    def write_ptr(self, address, value):
        self.uc.mem_write(address, struct.pack("<Q" if self.x64 else "<I", value))

    def read_text(self, address, limit=0x10000):
        """A zero-terminated text the program hands over."""
        if address == 0:
            raise Refused("a text argument is a null pointer")
        out = bytearray()
        while len(out) < limit:
            chunk = bytes(self.uc.mem_read(address + len(out), 1))
            if chunk == b"\0":
                return out.decode("latin-1")
            out += chunk
        raise Refused(f"a text at {address:#x} has no end within {limit} bytes")

    def map_image(self):
        img, lay = self.image, self.layout
        movable = img.dll_characteristics & 0x0040 and img.directory(5)[1]
        base = lay.load_base if movable else img.image_base
        self.base = base
        size = page_up(img.size_of_image)
        self.uc.mem_map(base, size, unicorn.UC_PROT_READ)
        self.uc.mem_write(base, img.data[:img.size_of_headers])
        for name, rva, vsize, raw_at, raw_size, _ in img.sections:
            raw = img.data[raw_at:raw_at + min(raw_size, vsize or raw_size)]
            self.uc.mem_write(base + rva, raw)
        if base != img.image_base:
            self.relocate(base - img.image_base)
        self.bind_imports()
        for name, rva, vsize, _, _, flags in img.sections:
            prot = 0
            if flags & 0x40000000:
                prot |= unicorn.UC_PROT_READ
            if flags & 0x80000000:
                prot |= unicorn.UC_PROT_WRITE
            if flags & 0x20000000:
                prot |= unicorn.UC_PROT_EXEC
            self.uc.mem_protect(base + rva, page_up(vsize), prot)
        if img.directory(9)[1]:
            raise Refused("the image has thread-local storage, whose callbacks are not run here")

    def relocate(self, delta):
        rva, size = self.image.directory(5)
        at, end = self.base + rva, self.base + rva + size
        while at < end:
            page, block = struct.unpack("<II", self.uc.mem_read(at, 8))
            if block < 8:
                raise Refused("a relocation block shorter than its header")
            entries = struct.unpack(f"<{(block - 8) // 2}H", self.uc.mem_read(at + 8, block - 8))
            for entry in entries:
                kind, offset = entry >> 12, entry & 0xFFF
                where = self.base + page + offset
                if kind == 0:
                    continue
                if kind == 3 and not self.x64:
                    value = struct.unpack("<I", self.uc.mem_read(where, 4))[0]
                    self.uc.mem_write(where, struct.pack("<I", (value + delta) & 0xFFFFFFFF))
                elif kind == 10 and self.x64:
                    value = struct.unpack("<Q", self.uc.mem_read(where, 8))[0]
                    self.uc.mem_write(where, struct.pack("<Q", (value + delta) & (2**64 - 1)))
                else:
                    raise Refused(f"relocation type {kind}")
            at += block

    def make_stub(self, name):
        """A stub's code: the hook answers the call before its return
        instruction runs, which pops the stdcall arguments on x86."""
        address = self.layout.stubs + 16 * len(self.stub_names)
        args, _ = self.signature(name)
        if self.x64 or not args:
            code = b"\xc3"
        else:
            code = b"\xc2" + struct.pack("<H", 4 * len(args))
        self.uc.mem_write(address, code)
        self.stub_names[address] = name
        return address

    def signature(self, name):
        for table in list(SIGNATURES.values()) + [LOOKED_UP]:
            if name in table:
                return table[name]
        raise KeyError(name)

    def bind_imports(self):
        self.uc.mem_map(self.layout.stubs, PAGE, unicorn.UC_PROT_READ | unicorn.UC_PROT_EXEC)
        rva, _ = self.image.directory(1)
        if not rva:
            raise Refused("no import table")
        known = {dll.lower(): (dll, names) for dll, names in SIGNATURES.items()}
        at = self.base + rva
        while True:
            lookup, _, _, name_rva, iat = struct.unpack("<IIIII", self.uc.mem_read(at, 20))
            if name_rva == 0:
                break
            dll = self.read_text(self.base + name_rva)
            if dll.lower() not in known:
                raise Refused(f"imports from {dll}")
            entries = self.base + (lookup or iat)
            slot = self.base + iat
            while True:
                entry = self.read_ptr(entries)
                if entry == 0:
                    break
                if entry >> (8 * self.layout.width - 1):
                    raise Refused(f"imports {dll} by ordinal {entry & 0xFFFF}")
                name = self.read_text(self.base + (entry & 0x7FFFFFFF) + 2)
                if name not in known[dll.lower()][1]:
                    raise Refused(f"imports {dll}:{name}")
                self.write_ptr(slot, self.make_stub(name))
                entries += self.layout.width
                slot += self.layout.width
            at += 20
        self.ex_stub = self.make_stub("GetDiskFreeSpaceExA")

    def map_process(self):
        lay = self.layout
        self.uc.mem_map(lay.stack_top - lay.stack_size, lay.stack_size,
                        unicorn.UC_PROT_READ | unicorn.UC_PROT_WRITE)
        self.uc.mem_map(lay.data, PAGE, unicorn.UC_PROT_READ)
        self.command_line = lay.data + 16
        self.uc.mem_write(self.command_line, self.case.line().encode("latin-1") + b"\0")
        # The entry point is called; were it to return, it would come here,
        # where nothing is mapped to run.
        self.entry_return = lay.data
        sp = lay.stack_top - 64 - lay.width
        self.write_ptr(sp, self.entry_return)
        self.uc.reg_write(X.UC_X86_REG_RSP if self.x64 else X.UC_X86_REG_ESP, sp)

    def heap_alloc(self, size):
        """A block of its own pages, ending where an unmapped page begins so
        that a write past it faults, aligned as HeapAlloc aligns (8 bytes on
        x86, 16 on x64), filled with bytes that are not zero."""
        align = 2 * self.layout.width
        span = page_up(size + align)
        mapping = self.next_block
        self.next_block += span + PAGE
        self.uc.mem_map(mapping, span, unicorn.UC_PROT_READ | unicorn.UC_PROT_WRITE)
        address = mapping + span - ((size + align - 1) // align * align or align)
        self.uc.mem_write(mapping, b"\xcd" * span)
        self.blocks[address] = (size, mapping, span)
        return address

    def heap_free(self, address):
        _, mapping, span = self.blocks.pop(address)
        # Unmapped, so that a use after the release faults.
        self.uc.mem_unmap(mapping, span)

    # -- calls ----------------------------------------------------------
    def arguments(self, count):
        if self.x64:
            sp = self.uc.reg_read(X.UC_X86_REG_RSP)
            regs = [X.UC_X86_REG_RCX, X.UC_X86_REG_RDX, X.UC_X86_REG_R8, X.UC_X86_REG_R9]
            return [self.uc.reg_read(regs[i]) if i < 4 else self.read_ptr(sp + 8 + 8 * i)
                    for i in range(count)]
        sp = self.uc.reg_read(X.UC_X86_REG_ESP)
        return [self.read_ptr(sp + 4 + 4 * i) for i in range(count)]

    def on_stub(self, uc, address, size, _):
        name = self.stub_names.get(address)
        if name is None:
            raise Refused(f"a jump into the stubs at {address:#x}")
        kinds, result_kind = self.signature(name)
        sp = uc.reg_read(X.UC_X86_REG_RSP if self.x64 else X.UC_X86_REG_ESP)
        if self.x64 and sp % 16 != 8:
            raise Refused(f"{name} called with rsp {sp:#x}, not 16-byte aligned before the call")
        if not self.x64 and sp % 4:
            raise Refused(f"{name} called with esp {sp:#x}, not 4-byte aligned")
        raw = self.arguments(len(kinds))
        args = [v & 0xFFFFFFFF if k == "u32" else v & 0xFF if k == "u8" else v
                for v, k in zip(raw, kinds)]
        result = getattr(self, "call_" + name)(*args)
        if self.x64:
            # The home space is the callee's to use.
            uc.mem_write(sp + 8, struct.pack("<Q", GARBAGE) * 4)
            for reg in (X.UC_X86_REG_RCX, X.UC_X86_REG_RDX, X.UC_X86_REG_R8, X.UC_X86_REG_R9,
                        X.UC_X86_REG_R10, X.UC_X86_REG_R11):
                uc.reg_write(reg, GARBAGE)
            if result_kind == "u32":
                result = (GARBAGE & 0xFFFFFFFF00000000) | (result & 0xFFFFFFFF)
            uc.reg_write(X.UC_X86_REG_RAX, GARBAGE if result is None else result)
        else:
            uc.reg_write(X.UC_X86_REG_ECX, GARBAGE & 0xFFFFFFFF)
            uc.reg_write(X.UC_X86_REG_EDX, GARBAGE & 0xFFFFFFFF)
            uc.reg_write(X.UC_X86_REG_EAX, (GARBAGE if result is None else result) & 0xFFFFFFFF)

    def log(self, text):
        self.outcome.calls.append(text)

    def fail_with(self, code):
        self.last_error = code
        return 0

    def call_ExitProcess(self, code):
        self.log(f"ExitProcess({code})")
        raise Exited(code)

    def call_GetCommandLineA(self):
        self.log("GetCommandLineA")
        return self.command_line

    def call_GetVersionExA(self, record):
        size = struct.unpack("<I", self.uc.mem_read(record, 4))[0]
        if size != OSVERSIONINFOA_SIZE:
            raise Refused(f"GetVersionExA with dwOSVersionInfoSize {size},"
                          f" not {OSVERSIONINFOA_SIZE}")
        self.log("GetVersionExA")
        if self.family is None:
            return self.fail_with(ERROR_INSUFFICIENT_BUFFER)
        f = self.family
        csd = f.service_pack.encode("latin-1").ljust(128, b"\0")
        numbers = struct.pack("<IIII", f.major, f.minor, f.build, f.platform)
        self.uc.mem_write(record + 4, numbers + csd)
        return 1

    def call_LoadLibraryA(self, name_ptr):
        name = self.read_text(name_ptr)
        if name != "KERNEL32.DLL":
            raise Refused(f'LoadLibraryA("{name}"): only "KERNEL32.DLL" is expected')
        if self.case.load_error is not None:
            self.log(f'LoadLibraryA("{name}") failed')
            return self.fail_with(self.case.load_error)
        self.loaded += 1
        self.log(f'LoadLibraryA("{name}") ok')
        return self.layout.kernel32

    def call_GetProcAddress(self, module, name_ptr):
        if module != self.layout.kernel32 or self.loaded == 0:
            raise Refused(f"GetProcAddress of module {module:#x}, which is not loaded")
        if name_ptr < 0x10000:
            raise Refused(f"GetProcAddress by ordinal {name_ptr}")
        name = self.read_text(name_ptr)
        if name != "GetDiskFreeSpaceExA":
            raise Refused(f'GetProcAddress("{name}"): only "GetDiskFreeSpaceExA" is expected')
        error = self.case.lookup_error
        # A system whose version record is not given is still taken to have it.
        if error is None and self.family is not None and not self.family.has_free_space_ex:
            error = ERROR_PROC_NOT_FOUND
        if error is not None:
            self.log(f'GetProcAddress(that module, "{name}") failed')
            return self.fail_with(error)
        self.log(f'GetProcAddress(that module, "{name}") ok')
        return self.ex_stub

    def call_FreeLibrary(self, module):
        if module != self.layout.kernel32 or self.loaded == 0:
            raise Refused(f"FreeLibrary of module {module:#x}, which is not loaded")
        self.loaded -= 1
        self.log("FreeLibrary(that module)")
        return 1

    def disk(self, call, path_ptr):
        path = self.read_text(path_ptr)
        if path not in self.case.disks:
            raise Refused(f'{call}("{path}"): the case scripts no answer for that directory')
        answer = self.case.disks[path]
        if isinstance(answer, Error):
            self.log(f'{call}("{path}") failed')
            self.last_error = answer.code
        else:
            self.log(f'{call}("{path}") ok')
        return answer

    def call_GetDiskFreeSpaceA(self, path_ptr, sectors, bytes_, free, total):
        answer = self.disk("GetDiskFreeSpaceA", path_ptr)
        if isinstance(answer, Error):
            return 0
        if isinstance(answer, int):
            # A disk given by its free bytes, as Windows 95 counts it: whole
            # clusters of 64 sectors of 512 bytes, at most 65535 of them
            # (just under 2 GiB, as Wine playing Windows 95 reports too).
            answer = Clusters(64, 512, min(answer // 32768, 65535))
        counts = (answer.sectors_per_cluster, answer.bytes_per_sector, answer.free_clusters,
                  min(answer.free_clusters + 1000, 0xFFFFFFFF))
        for pointer, value in zip((sectors, bytes_, free, total), counts):
            self.uc.mem_write(pointer, struct.pack("<I", value & 0xFFFFFFFF))
        return 1

    def call_GetDiskFreeSpaceExA(self, path_ptr, available, total, total_free):
        answer = self.disk("GetDiskFreeSpaceExA", path_ptr)
        if isinstance(answer, Error):
            return 0
        free = answer.free_bytes() if isinstance(answer, Clusters) else answer
        # The caller's share under a quota is less than the disk's free space,
        # and the disk is larger: a program reading either gets a wrong answer.
        for pointer, value in ((available, free // 3), (total, 2**64 - 1), (total_free, free)):
            if pointer:
                self.uc.mem_write(pointer, struct.pack("<Q", min(value, 2**64 - 1)))
        return 1

    def call_GetLastError(self):
        self.log(f"GetLastError() = {self.last_error}")
        return self.last_error

    def call_SetErrorMode(self, mode):
        if mode & ~SEM_ALL:
            raise Refused(f"SetErrorMode({mode:#x}): bits that are no error mode")
        previous = self.outcome.error_mode
        self.outcome.error_mode = mode
        # Told as the Windows check tells it from Wine's relay trace.
        if self.answered_mode is not None and mode == self.answered_mode | 0x8001:
            self.log("SetErrorMode(previous | 0x8001)")
        else:
            self.log(f"SetErrorMode({mode:#010x})")
        self.answered_mode = previous
        return previous

    def call_IsDBCSLeadByte(self, byte):
        return 1 if byte in self.case.lead_bytes else 0

    def call_GetProcessHeap(self):
        return self.layout.process_heap

    def check_heap(self, call, heap, flags):
        if heap != self.layout.process_heap:
            raise Refused(f"{call} on heap {heap:#x}, not the process heap")
        if flags != 0:
            raise Refused(f"{call} with flags {flags:#x}")

    def call_HeapAlloc(self, heap, flags, size):
        self.check_heap("HeapAlloc", heap, flags)
        self.outcome.allocations += 1
        # The heap gives no block of 256 MiB or more: no run of this program
        # needs one, and a size past it is an arithmetic fault.
        if self.outcome.allocations == self.case.fail_allocation or size >= 1 << 28:
            self.log(f"HeapAlloc({size}) failed")
            return 0
        return self.heap_alloc(size)

    def call_HeapFree(self, heap, flags, block):
        self.check_heap("HeapFree", heap, flags)
        if block not in self.blocks:
            raise Refused(f"HeapFree of {block:#x}, which is not a live block")
        self.heap_free(block)
        return 1

    def call_MessageBoxA(self, owner, text_ptr, caption_ptr, box_type):
        if owner != 0:
            raise Refused(f"MessageBoxA with owner window {owner:#x}")
        if box_type != MB_ICONERROR:
            raise Refused(f"MessageBoxA of type {box_type:#x}, not {MB_ICONERROR:#x}")
        text, caption = self.read_text(text_ptr), self.read_text(caption_ptr)
        self.outcome.boxes.append((caption, text))
        shown = text.replace("\\", "\\\\").replace("\n", "\\n")
        self.log(f'MessageBoxA("{caption}", "{shown}", {box_type:#010x})')
        return IDOK

    # -- the run --------------------------------------------------------
    def on_invalid(self, uc, access, address, size, value, _):
        kinds = {unicorn.UC_MEM_READ_UNMAPPED: "read of unmapped",
                 unicorn.UC_MEM_WRITE_UNMAPPED: "write to unmapped",
                 unicorn.UC_MEM_FETCH_UNMAPPED: "execution of unmapped",
                 unicorn.UC_MEM_WRITE_PROT: "write to read-only",
                 unicorn.UC_MEM_READ_PROT: "read of unreadable",
                 unicorn.UC_MEM_FETCH_PROT: "execution of non-executable"}
        pc = uc.reg_read(X.UC_X86_REG_RIP if self.x64 else X.UC_X86_REG_EIP)
        self.fault = (f"fault: {kinds.get(access, 'access to')} memory at {address:#x}"
                      f" ({size} bytes), instruction at {pc:#x}")
        if address == self.entry_return:
            self.fault = "the entry point returned instead of calling ExitProcess"
        return False

    def on_interrupt(self, uc, number, _):
        pc = uc.reg_read(X.UC_X86_REG_RIP if self.x64 else X.UC_X86_REG_EIP)
        raise Refused(f"fault: interrupt {number} at {pc:#x}")

    def run(self, bound):
        uc = self.uc
        uc.hook_add(unicorn.UC_HOOK_CODE, self.on_stub, begin=self.layout.stubs,
                    end=self.layout.stubs + PAGE - 1)
        uc.hook_add(unicorn.UC_HOOK_MEM_INVALID, self.on_invalid)
        uc.hook_add(unicorn.UC_HOOK_INTR, self.on_interrupt)
        counter = [0]

        def count(*_):
            counter[0] += 1
        uc.hook_add(unicorn.UC_HOOK_BLOCK, count)
        out = self.outcome
        try:
            uc.emu_start(self.base + self.image.entry, 0, count=bound)
            out.failure = f"no ExitProcess within {bound} instructions"
        except Exited as exited:
            out.exit_code = exited.code
        except Refused as refused:
            out.failure = str(refused)
        except unicorn.UcError as error:
            out.failure = self.fault or f"fault: {error}"
        except Exception as error:  # a fault of the runner fails the case too
            out.failure = f"runner error: {error!r}"
        out.blocks_run = counter[0]
        out.loads = self.loaded
        out.live_blocks = len(self.blocks)
        return out


INSTRUCTION_BOUND = 2_000_000


def run_case(exe_bytes, case, bound=INSTRUCTION_BOUND):
    """Runs the program of exe_bytes (an x86 or x64 PE image) through one
    case; every failure, the loader's included, is in the outcome."""
    try:
        machine = Machine(exe_bytes, case)
    except (Refused, unicorn.UcError) as error:
        return Outcome(failure=f"not loaded: {error}")
    return machine.run(bound)


def parse_answer(text):
    """DIR=BYTES, DIR=error:CODE or DIR=clusters:SECTORS,BYTES,FREE."""
    path, _, value = text.rpartition("=")
    if value.startswith("error:"):
        return path, Error(int(value[6:], 0))
    if value.startswith("clusters:"):
        return path, Clusters(*(int(v, 0) for v in value[9:].split(",")))
    return path, int(value, 0)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--family", default="win10", choices=sorted(FAMILIES))
    parser.add_argument("--disk", action="append", default=[], type=parse_answer,
                        help="DIR=BYTES, DIR=error:CODE or DIR=clusters:SECTORS,BYTES,FREE")
    parser.add_argument("--fail-allocation", type=int)
    parser.add_argument("--load-error", type=int)
    parser.add_argument("--lookup-error", type=int)
    parser.add_argument("exe")
    parser.add_argument("args", nargs=argparse.REMAINDER)
    options = parser.parse_args(argv)
    with open(options.exe, "rb") as f:
        exe = f.read()
    case = Case(args=options.args, family=options.family, disks=dict(options.disk),
                fail_allocation=options.fail_allocation, load_error=options.load_error,
                lookup_error=options.lookup_error)
    out = run_case(exe, case)
    print(f"command line: {case.line()}")
    for call in out.story():
        print(f"    {call}")
    print(f"exit code {out.exit_code}, loads left {out.loads}, live heap blocks {out.live_blocks},"
          f" allocations {out.allocations}, blocks run {out.blocks_run}")
    if out.failure:
        print(f"FAILED: {out.failure}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
