#!/usr/bin/env python3
"""The layers point one way: each folder under src includes only its own
headers and those of the layers below it, so that nothing under the
runtime, a platform layer, the text streams or the listing filter reaches
up into the driver (whose messages alone print a line, and print it into
the PSP's room that the command runner also fills: runtime.h)."""
import pathlib
import re
import sys
import unittest

SRC = pathlib.Path(__file__).resolve().parents[1] / "src"
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)

# A folder, and the folders whose headers its files may include.
BELOW = {
    "dos_runtime": {"dos_runtime"},
    "platform/dos": {"platform", "dos_runtime"},
    "platform/host": {"platform"},
    "platform": {"platform"},
    "textio": {"textio", "platform"},
    "listing": {"listing", "textio"},
}


def layer_of(path):
    relative = path.relative_to(SRC).parent.as_posix()
    for folder in sorted(BELOW, key=len, reverse=True):
        if relative == folder or relative.startswith(folder + "/"):
            return folder
    return None


def included_layer(name):
    """The top folder of an include ("platform_config.h", found through the
    platform's own include folder, is the platform's)."""
    if "/" in name:
        return name.split("/")[0]
    return "platform" if name == "platform_config.h" else "the driver"


class Layers(unittest.TestCase):
    def test_no_include_reaches_up(self):
        files = [p for p in SRC.rglob("*") if p.suffix in (".h", ".cpp", ".S", ".inc")]
        self.assertTrue(files)
        for path in files:
            layer = layer_of(path)
            if layer is None:
                continue  # the driver, at the top
            for name in INCLUDE.findall(path.read_text(encoding="utf-8")):
                with self.subTest(file=str(path.relative_to(SRC)), include=name):
                    self.assertIn(included_layer(name), BELOW[layer],
                                  f"{path.relative_to(SRC)} includes {name}, above its layer")


if __name__ == "__main__":
    sys.exit(unittest.main())
