#!/usr/bin/env python3
"""Refuses a DOS program that breaks the memory policy's two marks
(src/dos_runtime/memory_policy.h): the objects marked
LENT_WHILE_CHILD_RUNS must all lie in the memory lent to the interpreter,
what is marked RUN_ONCE_BEFORE_CHILD in the run-once part, and no code that
can run once the interpreter has been started may refer to the run-once
part.

Usage: check_lent.py [--delete-on-failure] ELF SOURCE_OR_FOLDER...

1. The marks' places. g++ drops a section attribute without a word where
the declaration is emitted in a group of its own: a static data member of a
class template, a static in a function template, an inline variable or
function under link-time optimisation. The check reads every declaration
that the sources mark, takes its name, and looks for the symbols of that
name in the ELF image: each must lie in its part, .lent (past the end of the
stack, __stack_top) or .runonce (__runonce_start to __runonce_end). A
marked name that the image has not got is one that the program does not use
or that was inlined (a marked function inlined into a held caller runs from
held memory: more held bytes, no fault). A symbol of a marked name outside
its part is refused, whether the mark was dropped or another object shares
the name.

2. Nothing that can run once the memory has been lent for EXEC refers to
the run-once part, which the child may have written over. The image is
linked with its relocations kept (--emit-relocs), so that every reference
from one section to another is known. The check follows the code from the calls that lend the memory
(INT 21h AH=4Ah down to __held_paragraphs, the first call after the
instruction that a relocation to that symbol lies in) and that make EXEC
(the first call after AX = 4B00h) on: every instruction that can
come after it in its function, every function called from there, and where
a function that holds the EXEC returns, what follows each of its call sites;
with the functions whose address the program takes (the interrupt
handlers, which may run at any time). A reference into the run-once part
from any of that code, a jump into it or a return into it, or from held
data, is refused; so is an indirect jump or call there, which cannot be
followed. What it rests on: the code's calls and jumps are what the
disassembly says, and a reference points into the section that its
relocation resolves to (an address computed past an array's end would not).

With --delete-on-failure the ELF image goes too, so that the next build
links again and is refused again.
"""
import bisect
import pathlib
import re
import struct
import subprocess
import sys

LENT_MARKER = "LENT_WHILE_CHILD_RUNS"
RUN_ONCE_MARKER = "RUN_ONCE_BEFORE_CHILD"
SOURCE_SUFFIXES = {".h", ".cpp", ".inc"}
EXEC_AX = "$0x4b00"  # EXEC's AX, as objdump writes a MOV or a PUSH of it


def without_comments(text):
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    return re.sub(r"//[^\n]*", "", text)


def source_files(paths):
    files = []
    for path in map(pathlib.Path, paths):
        if path.is_dir():
            files += sorted(p for p in path.rglob("*") if p.suffix in SOURCE_SUFFIXES)
        else:
            files.append(path)
    return files


def marked_names(files, marker):
    """{name: file} for every declaration that the sources mark."""
    names = {}
    for file in files:
        text = without_comments(file.read_text(errors="replace"))
        for match in re.finditer(rf"(?m)^(?!\s*#).*?\b{marker}\b([^;={{(]*)", text):
            # The declarator's name: the last identifier before a parameter
            # list, an array bound, an initialiser or the semicolon, less
            # the attributes beside the mark.
            declaration = re.sub(r"\[\[.*?\]\]", " ", match.group(1))
            declaration = re.sub(r"\[[^\]]*\]", " ", declaration)
            identifiers = re.findall(r"[A-Za-z_]\w*", declaration)
            if identifiers:
                names[identifiers[-1]] = file
    return names


def short_name(demangled):
    """The last part of a qualified name, without its parameters, template
    arguments or a suffix that link-time optimisation or a local static's
    numbering adds."""
    name = demangled.replace("(anonymous namespace)::", "")
    name = re.sub(r" \[clone [^\]]*\]", "", name)
    if "::" in name.rpartition(")")[2]:
        # A function's local static: func(parameters)::name.
        name = name.rpartition(")")[2]
    name = name.split("(", 1)[0]
    name = re.sub(r"<.*", "", name)
    name = name.rsplit("::", 1)[-1].split()[-1] if name.strip() else name
    return re.sub(r"\..*$", "", name)


def image_symbols(elf):
    """[(address, kind, demangled name)] and the symbols' values by name."""
    listing = subprocess.run(["nm", "-n", "-C", str(elf)], capture_output=True, text=True,
                             check=True, timeout=60).stdout
    symbols, values = [], {}
    for line in listing.splitlines():
        parts = line.split(maxsplit=2)
        if len(parts) != 3:
            continue
        address, kind, name = int(parts[0], 16), parts[1], parts[2]
        values[name] = address
        symbols.append((address, kind, name))
    return symbols, values


class Image:
    """The sections of the ELF image, its code as objdump reads it and its
    relocations."""

    def __init__(self, elf):
        data = elf.read_bytes()
        shoff, = struct.unpack_from("<I", data, 0x20)
        shentsize, shnum, shstrndx = struct.unpack_from("<HHH", data, 0x2E)
        headers = [struct.unpack_from("<IIIIIIIIII", data, shoff + i * shentsize)
                   for i in range(shnum)]
        names_at = headers[shstrndx][4]
        self.sections = {}  # name: (address, size, file offset, has contents)
        for name, kind, _, address, offset, size, *_ in headers:
            end = data.index(b"\0", names_at + name)
            self.sections[data[names_at + name:end].decode()] = (address, size, offset, kind != 8)
        self.data = data
        self.instructions = self._disassemble(elf)
        self.relocations = self._relocations(elf)

    def section_of(self, address):
        for name, (start, size, _, contents) in self.sections.items():
            if contents and start <= address < start + size and name.startswith("."):
                return name
        return None

    def field(self, address, size):
        name = self.section_of(address)
        start, _, offset, _ = self.sections[name]
        at = offset + address - start
        return int.from_bytes(self.data[at:at + size], "little")

    @staticmethod
    def _disassemble(elf):
        """{address: (mnemonic, operands, next address)} of every code section."""
        listing = subprocess.run(["objdump", "-d", "-m", "i8086", "--no-show-raw-insn", str(elf)],
                                 capture_output=True, text=True, check=True, timeout=60).stdout
        instructions, previous = {}, None
        for line in listing.splitlines():
            match = re.match(r"^\s*([0-9a-f]+):\t(\S+)\s*(.*)$", line)
            if match:
                address = int(match.group(1), 16)
                if previous is not None and previous in instructions:
                    instructions[previous] = instructions[previous][:2] + (address,)
                instructions[address] = (match.group(2), match.group(3), None)
                previous = address
            elif not line.strip():
                previous = None
        return instructions

    def _relocations(self, elf):
        """[(place, target, absolute)] of every relocation kept in the image,
        but those of the layout's own symbols (__stack_top and its kin),
        which are no references to code or data."""
        listing = subprocess.run(["readelf", "-rW", str(elf)], capture_output=True, text=True,
                                 check=True, timeout=60).stdout
        sizes = {"R_386_16": (2, True), "R_386_32": (4, True),
                 "R_386_PC16": (2, False), "R_386_PC32": (4, False)}
        relocations = []
        self.lendings = []  # the places that name __held_paragraphs
        for line in listing.splitlines():
            parts = line.split()
            if len(parts) >= 3 and parts[2] in sizes and parts[-1] == "__held_paragraphs":
                self.lendings.append(int(parts[0], 16))
            if len(parts) >= 3 and parts[2] in sizes and not parts[-1].startswith("__"):
                place = int(parts[0], 16)
                size, absolute = sizes[parts[2]]
                value = self.field(place, size)
                target = value if absolute else (value + place + size) & 0xFFFFFFFF
                relocations.append((place, target & 0xFFFF if size == 2 else target, absolute))
        return relocations


def check_marks(symbols, names, part):
    """Symbols of a marked name outside their part: [(name, address, file)]."""
    start, end = part
    return [(name, address, names[short_name(name)]) for address, kind, name in symbols
            if kind not in "aAU" and not name.startswith("__") and short_name(name) in names
            and not start <= address < end]


def after_exec(image, functions):
    """The addresses of the instructions that can run once the memory has
    been lent for EXEC, and what could not be followed; None where the
    program lends none and has no EXEC."""
    starts = sorted(functions)

    def function_of(address):
        i = bisect.bisect_right(starts, address) - 1
        return starts[i] if i >= 0 else None

    code = image.instructions
    ordered = sorted(code)
    # The call that lends the memory (INT 21h AH=4Ah down to
    # __held_paragraphs, which a relocation names) and EXEC's (AX = 4B00h):
    # the first call after each, in the same function.
    starts_of_calls = [ordered[bisect.bisect_right(ordered, place) - 1]
                       for place in image.lendings]
    starts_of_calls += [address for address in ordered
                        if code[address][0].startswith(("mov", "push"))
                        and code[address][1].startswith(EXEC_AX)]
    exec_calls = []
    for address in starts_of_calls:
        for later in ordered[ordered.index(address):]:
            if function_of(later) != function_of(address):
                break
            if code[later][0].startswith("call"):
                exec_calls.append(later)
                break
    if not exec_calls:
        return None, []

    callers = {}  # function: [call instruction]
    for address, (mnemonic, operands, _) in code.items():
        target = branch_target(mnemonic, operands)
        if mnemonic.startswith("call") and target is not None:
            callers.setdefault(function_of(target), []).append(address)

    problems = []
    reached, pending = set(), []
    mid = set()  # functions left mid-way by EXEC's call: their return goes on

    def add(address):
        if address is not None and address not in reached:
            pending.append(address)

    for call in exec_calls:
        mid.add(function_of(call))
        add(call)
    taken = {target for place, target, absolute in image.relocations
             if absolute and target in functions and image.section_of(target) == ".text"}
    for handler in taken:
        add(handler)
    while pending:
        address = pending.pop()
        if address in reached:
            continue
        if address not in code:
            problems.append(f"a jump to {address:04X}h, which is no instruction")
            continue
        reached.add(address)
        mnemonic, operands, following = code[address]
        target = branch_target(mnemonic, operands)
        here = function_of(address)
        if mnemonic in {"ret", "retl", "retw", "lret", "lretw", "iret", "iretw", "iretl"}:
            if here in mid:
                for call in callers.get(here, []):
                    mid.add(function_of(call))
                    add(code[call][2])
            continue
        if mnemonic == "hlt":
            continue
        if (mnemonic.startswith(("jmp", "call", "ljmp", "lcall"))
                or re.fullmatch(r"j[a-z]+", mnemonic)):
            if target is None:
                problems.append(f"an indirect {mnemonic} at {address:04X}h")
                continue
            add(target)
            if mnemonic.startswith("jmp") and function_of(target) != here and here in mid:
                mid.add(function_of(target))
            if mnemonic.startswith("jmp"):
                continue
        # The next instruction, within the same function: a call that does
        # not return (the program's end) is followed by another function.
        if following is not None and function_of(following) == here:
            add(following)
    return reached, problems


def branch_target(mnemonic, operands):
    if not (mnemonic.startswith(("j", "call", "loop")) or mnemonic in {"jcxz", "jecxz"}):
        return None
    match = re.match(r"^([0-9a-f]+)\b", operands)
    return int(match.group(1), 16) if match else None


def check_run_once(image, symbols, values):
    """What refers to the run-once part once EXEC has been called: [text]."""
    start, end = values["__runonce_start"], values["__runonce_end"]
    if start == end:
        return []
    inside = lambda address: start <= address < end  # noqa: E731
    functions = {address for address, kind, name in symbols if kind in "tT"
                 and not name.startswith("__")
                 and image.section_of(address) in (".text", ".runonce")}
    names = {address: name for address, kind, name in symbols
             if kind in "tT" and not name.startswith("__")}
    reached, problems = after_exec(image, functions)
    if reached is None:
        return []

    def where(address):
        function = max((f for f in functions if f <= address), default=None)
        return f"{names.get(function, '?')} at {address:04X}h"

    ordered = sorted(image.instructions)
    for place, target, _ in image.relocations:
        if not inside(target) or inside(place):
            continue
        section = image.section_of(place)
        if section != ".text":
            problems.append(f"held data at {place:04X}h ({section}) refers to {where(target)}")
            continue
        instruction = ordered[bisect.bisect_right(ordered, place) - 1]
        if instruction in reached:
            problems.append(f"{where(instruction)} refers to {where(target)} once the memory "
                            "is lent")
    for address in sorted(reached):
        if inside(address):
            problems.append(f"{where(address)} runs once the memory is lent")
            break
    return problems


def main(arguments):
    delete = arguments[:1] == ["--delete-on-failure"]
    if delete:
        arguments = arguments[1:]
    elf, files = pathlib.Path(arguments[0]), source_files(arguments[1:])
    symbols, values = image_symbols(elf)
    failures = []
    lent = (values["__stack_top"], values.get("__image_end", 0x10000))
    lent_names = marked_names(files, LENT_MARKER)
    for name, address, file in check_marks([s for s in symbols if s[1] in "bBdDuvV"],
                                           lent_names, lent):
        failures.append(f"{name} at {address:04X}h is held while the interpreter runs, but {file} "
                        f"marks {LENT_MARKER} an object of that name (lent memory starts at "
                        f"{lent[0]:04X}h)")
    if "__runonce_start" in values:
        run_once = (values["__runonce_start"], values["__runonce_end"])
        once_names = marked_names(files, RUN_ONCE_MARKER)
        for name, address, file in check_marks(symbols, once_names, run_once):
            failures.append(f"{name} at {address:04X}h lies outside the run-once part "
                            f"({run_once[0]:04X}h to {run_once[1]:04X}h), but {file} marks "
                            f"{RUN_ONCE_MARKER} something of that name")
        image = Image(elf)
        for problem in check_run_once(image, symbols, values):
            failures.append(f"{problem}: the run-once part is lent to the child with the rest, "
                            "for EXEC")
    if not failures:
        return 0
    for failure in failures:
        print(f"{elf.name}: {failure}; see src/dos_runtime/memory_policy.h", file=sys.stderr)
    if delete:
        elf.unlink()
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
