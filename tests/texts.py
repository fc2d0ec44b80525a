"""The program's texts as the suites expect them: the catalogue that the
build makes of src/texts/messages.txt (BUILD/texts/texts.json, by
cmake/make_texts.py), never typed again in a suite. A suite names its
build folder once, with use(BUILD), before its tests run."""
import json
import pathlib

_catalogue = None
_build = pathlib.Path(__file__).resolve().parents[1] / "build"

PROGRAM = "TRANSDIR"


def use(build):
    """The build folder whose catalogue the texts come from."""
    global _build, _catalogue
    _build, _catalogue = pathlib.Path(build), None


def _texts(kind):
    global _catalogue
    if _catalogue is None:
        _catalogue = json.loads((_build / "texts" / "texts.json").read_text())
    return _catalogue[kind]


def message(name):
    """A text of driver::message."""
    return _texts("message")[name]


def result(name):
    """A text of platform::run_result."""
    return _texts("result")[name]


def start(name):
    """A text that the start-up code prints."""
    return _texts("start")[name]


def piece(name):
    return _texts("piece")[name]


def causes():
    """Every DOS code that the program words, with its words."""
    return {int(code): text for code, text in _texts("cause").items()}


def cause(code):
    """The words for DOS's code, as a line gives them after ": "."""
    return causes().get(code, f"{piece('dos_error')}{code}")


def with_cause(text, code):
    """A message or result text that takes a cause, with DOS's code; the
    writability check's message ends with its advice."""
    line = f"{text}: {cause(code)}"
    if text == message("cannot_prepare_listing_file"):
        line += piece("writable_directory")
    return line


def unreadable_drive(letter, code):
    """The line's text for a drive that DOS could not read."""
    return f"{message('cannot_read_drive')} {letter}: {cause(code)}"


def with_exit_code(text, code):
    """A message that ends with the interpreter's exit code."""
    return f"{text}{piece('exit_code')}{code}"


def line(text):
    """The one line that the program writes on handle 2 for text."""
    return f"{PROGRAM}: {text}\r\n".encode()
