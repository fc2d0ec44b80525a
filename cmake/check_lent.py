#!/usr/bin/env python3
"""Refuses a DOS program whose objects marked LENT_WHILE_CHILD_RUNS did not
all land in the memory lent to the interpreter.

Usage: check_lent.py [--delete-on-failure] ELF SOURCE_OR_FOLDER...

g++ drops the marker's section attribute without a word where the object
is emitted in a group of its own: a static data member of a class
template, a static in a function template, and an inline variable under
link-time optimisation. Such an object is then held while the
interpreter runs, which the memory budget does not allow for. The check
reads every declaration that the sources mark, takes its name, and looks
for the objects of that name in the ELF image: each must lie past the end
of the stack (__stack_top), in section .lent, which com.ld puts last. A
marked name that the image has not got is an object the program does not
use. A held object of a marked name is refused, whether the marker was
dropped or another object shares the name: memory_policy.h says where the
marker may stand.

With --delete-on-failure the ELF image goes too, so that the next build
links again and is refused again.
"""
import pathlib
import re
import subprocess
import sys

MARKER = "LENT_WHILE_CHILD_RUNS"
SOURCE_SUFFIXES = {".h", ".cpp", ".inc"}


def without_comments(text):
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    return re.sub(r"//[^\n]*", "", text)


def marked_names(paths):
    """{name: file} for every declaration that the sources mark."""
    names = {}
    files = []
    for path in map(pathlib.Path, paths):
        if path.is_dir():
            files += sorted(p for p in path.rglob("*") if p.suffix in SOURCE_SUFFIXES)
        else:
            files.append(path)
    for file in files:
        text = without_comments(file.read_text(errors="replace"))
        for match in re.finditer(rf"(?m)^(?!\s*#).*?\b{MARKER}\b([^;={{]*)", text):
            # The declarator's name: the last identifier before an array
            # bound, an initialiser or the semicolon.
            declaration = re.sub(r"\[[^\]]*\]", " ", match.group(1))
            identifiers = re.findall(r"[A-Za-z_]\w*", declaration)
            if identifiers:
                names[identifiers[-1]] = file
    return names


def image_objects(elf):
    """[(address, demangled name, short name)] of the image's data objects,
    and the symbols' values by name."""
    listing = subprocess.run(["nm", "-C", str(elf)], capture_output=True, text=True,
                             check=True, timeout=60).stdout
    objects, values = [], {}
    for line in listing.splitlines():
        parts = line.split(maxsplit=2)
        if len(parts) != 3:
            continue
        address, kind, name = int(parts[0], 16), parts[1], parts[2]
        values[name] = address
        if kind in "bBdDuvV":
            # The last part of a qualified name, without a suffix that
            # link-time optimisation or a local static's numbering adds.
            short = re.sub(r"\..*$", "", name.rsplit("::", 1)[-1])
            objects.append((address, name, short))
    return objects, values


def main(arguments):
    delete = arguments[:1] == ["--delete-on-failure"]
    if delete:
        arguments = arguments[1:]
    elf, sources = pathlib.Path(arguments[0]), arguments[1:]
    names = marked_names(sources)
    objects, values = image_objects(elf)
    lent_from = values["__stack_top"]
    held = [(name, address, names[short]) for address, name, short in objects
            if short in names and address < lent_from]
    if not held:
        return 0
    for name, address, file in held:
        print(f"{elf.name}: {name} at {address:04X}h is held while the interpreter runs, "
              f"but {file} marks {MARKER} an object of that name (lent memory starts at "
              f"{lent_from:04X}h); see src/dos_runtime/memory_policy.h", file=sys.stderr)
    if delete:
        elf.unlink()
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
