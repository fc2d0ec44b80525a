"""The symbols of a DOS program's ELF image (NAME.elf, the image that
NAME.COM is cut or packed from): the addresses of its code and data, and
the sizes that the linker script sets, such as __held_paragraphs; read as
the build's packer reads them (cmake/pack_com.py, loaded here as
pack_com for the tests of the packing)."""
import importlib.util
import pathlib

_PACKER = pathlib.Path(__file__).resolve().parents[2] / "cmake" / "pack_com.py"
_spec = importlib.util.spec_from_file_location("pack_com", _PACKER)
pack_com = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(pack_com)


def read_symbols(elf):
    """{name: value} for every symbol that nm lists in the image."""
    return pack_com.symbols_of(elf)
