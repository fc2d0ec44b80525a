"""What the failed-call suites share, in DOSBox and on real DOS alike: the
record that ERRTO.COM's /N: leaves, the checks of a run in which one call
of TRANSDIR's own failed, and the table of outcomes that a suite prints.

A pass runs TRANSDIR again and again through ERRTO with /F:1, /F:2, ...:
the Nth call that DOS may fail (AH=36h, 3Ch-4Bh, 52h, 57h, 5Ah, 68h, 73h) made by
TRANSDIR's own code fails, and DOS never sees it (AH=36h, which has no
error code, answers FFFFh as for an invalid drive; AH=52h, which has none
either, a list of lists without a file table). The pass ends at the first run that
makes fewer such calls than its N: nothing failed in it, it was a plain
run. Up to the failed one, run N made the calls of the plain run, so the
failed calls of runs 1, 2, ... are the plain run's calls in their order.

Every run must end one of two ways:
- errorlevel 0, the whole listing on standard output and nothing on
  handle 2: going on is right where the failed call did no harm;
- errorlevel 1, one line "TRANSDIR: ..." on handle 2 naming the cause,
  and on standard output nothing or a first part of the listing;
and always: no CATALOG.TMP of the run left, unless deleting it was the
failed call; the largest free block and the INT 23h and INT 24h vectors
after the run as they were before it. Where a CATALOG.TMP from before is
there and its open at the check fails, only the second way will do, with
the writability check's message, and the file stays as it was: a file
that cannot be opened cannot be told from the listing of the run after
it.
"""
import dataclasses
import re

from tests import texts

# Where ERRTO's /N: record puts its lines (see tests/dos/errto.cpp).
FUNCTIONS = {
    0x36: "free space", 0x3C: "create", 0x3D: "open", 0x3E: "close", 0x3F: "read", 0x40: "write",
    0x41: "delete", 0x42: "seek", 0x43: "attributes", 0x44: "device information",
    0x45: "duplicate handle", 0x46: "force duplicate", 0x47: "current directory",
    0x48: "allocate", 0x49: "free", 0x4A: "resize memory", 0x4B: "EXEC",
    0x57: "file date and time", 0x5A: "create a new file", 0x68: "commit",
    0x52: "list of lists", 0x73: "extended free space",
}
FAIL_ON_CRITICAL_ERROR = 83
# What ERRTO answers a failed AH=36h, whatever the pass's code: DOS's
# "invalid drive", the call's one answer for a failure.
FREE_SPACE_UNKNOWN = 0xFFFF
# And a failed AH=52h, which has no code either: a list of lists whose
# chain of file tables is empty.
NO_FILE_TABLE = 0

def cause_text(code):
    """The words TRANSDIR gives DOS's code (the catalogue's, tests/texts.py)."""
    return texts.cause(code)


def messages_with_a_cause():
    """The messages that name DOS's cause, after ": ", and what may follow
    it."""
    return {texts.message("cannot_prepare_listing_file"): texts.piece("writable_directory"),
            texts.result("not_started"): "",
            texts.message("cannot_open_listing"): "",
            texts.message("cannot_read_listing"): "",
            texts.message("cannot_write_listing"): ""}


def messages_without_a_cause():
    """The messages that a failed call may bring without a cause of DOS's:
    the memory lent to DIR could not be taken back; and the disk full
    after DIR, where the check before it was failed (AH=36h, answered
    FFFFh) on a drive that DIR then filled. Each says what it is."""
    return {texts.result("no_memory_after"), texts.message("disk_filled")}


@dataclasses.dataclass(frozen=True)
class Call:
    """One call of TRANSDIR's as ERRTO saw it when it failed it."""

    number: int
    ax: int
    bx: int
    cx: int
    dx: int
    name: str

    @property
    def function(self):
        return self.ax >> 8

    def describe(self):
        return f"AX={self.ax:04X}h {FUNCTIONS.get(self.function, '?')}"


@dataclasses.dataclass
class Record:
    """ERRTO's /N: file of a run."""

    exit_code: int  # the errorlevel
    calls: int
    failed: Call  # None when no call failed
    first_esp: int  # None when the program made no call
    esp_upper_halves: int
    free_before: int
    free_after: int
    vectors_before: tuple
    vectors_after: tuple
    code: int = None  # what the failed call came back with, as ERRTO says
    memory: int = None  # the paragraphs DOS gave the program, None unknown


def parse_record(data):
    """A Record from the bytes of ERRTO's /N: file; None without one."""
    if data is None:
        return None
    lines = {}
    for line in data.decode("ascii").splitlines():
        key, _, rest = line.partition(" ")
        lines[key] = rest.split()
    failed = None
    if lines["failed"] != ["none"]:
        number, ax, bx, cx, dx, *name = lines["failed"]
        failed = Call(int(number), int(ax, 16), int(bx, 16), int(cx, 16), int(dx, 16),
                      name[0] if name else "")
    first_esp, upper = None, 0
    if lines["esp"] != ["none"]:
        first_esp, upper = int(lines["esp"][0], 16), int(lines["esp"][1], 16)
    vectors = lines["vectors"]
    return Record(int(lines["exit"][0]), int(lines["calls"][0]), failed, first_esp, upper,
                  int(lines["free"][0]), int(lines["free"][1]),
                  tuple(vectors[:2]), tuple(vectors[2:]),
                  int(lines["code"][0]) if "code" in lines else None,
                  int(lines["memory"][0]) if lines.get("memory", ["none"]) != ["none"] else None)


@dataclasses.dataclass
class Run:
    """What one run left: its N and the pass's code (None: ERRTO's default
    for the function; "critical": a critical error answered Fail, with the
    cause below; "sharing": the same for a sharing violation raised as a
    general failure), its record, errorlevel, handle 2, standard output
    (None where it cannot be read back, such as the console), a CATALOG.TMP
    left after it (None: none), and for a listing appended to a user's
    file, that file."""

    n: int
    code: object
    record: Record
    errorlevel: int
    errors: bytes
    output: bytes
    left_catalog: bytes = None
    appended_to: bytes = None


# The cause given with /X: in the critical-error passes: 0, a
# write-protected disk, which TRANSDIR's handler keeps and its INT 21h
# routine gives as error 19.
CRITICAL_CAUSE = 0
CRITICAL_CODE = 19 + CRITICAL_CAUSE
# The sharing passes' critical error: a general failure, behind which DOS's
# extended error (AH=59h) is a sharing violation, as MS-DOS 4.00 was seen
# to raise one where SHARE holds a file.
GENERAL_FAILURE = 12
SHARING_VIOLATION = 32
# DOS's codes that the tests name.
FILE_NOT_FOUND = 2
INVALID_DRIVE = 15
TOO_MANY_OPEN_FILES = 4
ACCESS_DENIED = 5
CANNOT_MAKE_ENTRY = 82
# The codes of a directory without a free entry that the program words as
# one, cannot make the entry: too many open files (FreeDOS), access denied
# (MS-DOS). (DOSBox's file not found, which it gives for any create that
# fails, is not among them.)
FULL_DIRECTORY_CODES = (TOO_MANY_OPEN_FILES, ACCESS_DENIED)


def expected_cause(run):
    """The cause that TRANSDIR's message must name for the failed call."""
    if run.code in ("critical", "sharing"):
        # While the interpreter is started, the handler in force is the
        # one TRANSDIR was given, which keeps no cause for TRANSDIR: DOS's
        # own code stands.
        if run.record.failed.function == 0x4B:
            return cause_text(FAIL_ON_CRITICAL_ERROR)
        return cause_text(CRITICAL_CODE if run.code == "critical" else SHARING_VIOLATION)
    # AH=36h answered FFFFh without a critical error: for another drive
    # than the current one, the drive named is not there, as DOS says so.
    if run.record.failed.function == 0x36:
        return cause_text(INVALID_DRIVE)
    # A new file refused in the current directory with a code that some
    # DOS gives for a full directory is worded as one (every drive of the
    # suites is the machine's own, and the program's other opens work).
    if run.record.failed.function == 0x5A and run.record.code in FULL_DIRECTORY_CODES:
        return cause_text(CANNOT_MAKE_ENTRY)
    # ERRTO's code for the function, or the one the pass gave.
    return cause_text(run.record.code)


def message_problems(run, line):
    """What is wrong with TRANSDIR's one line on handle 2."""
    if not line.startswith("TRANSDIR: "):
        return [f"the line on handle 2 is not TRANSDIR's: {line!r}"]
    text = line[len("TRANSDIR: "):]
    if text in messages_without_a_cause():
        return []
    # A drive the argument names, which DOS could not read: its letter
    # comes before the cause.
    unreadable = re.fullmatch(re.escape(texts.message("cannot_read_drive")) + r" [A-Z]: (.*)",
                              text)
    if unreadable:
        wanted = expected_cause(run)
        if unreadable.group(1) != wanted:
            return [f"the message names {unreadable.group(1)!r}, not {wanted!r}: {text!r}"]
        return []
    for start, ending in messages_with_a_cause().items():
        if text.startswith(start + ": "):
            cause = text[len(start) + 2:]
            if ending and cause.endswith(ending):
                cause = cause[:-len(ending)]
            wanted = expected_cause(run)
            if cause != wanted:
                return [f"the message names {cause!r}, not {wanted!r}: {text!r}"]
            return []
    return [f"a message that names no cause of the failed call: {text!r}"]


def problems(run, listing, *, old_catalog=None, before_exec=False, appended_text=None,
             normalise=lambda text: text):
    """What is wrong with a run, as sentences; none when it ended one of
    the two ways. listing: the whole listing as the model expects it.
    old_catalog: the CATALOG.TMP put there before the run, if any;
    before_exec: the failed call came before the interpreter could run.
    appended_text: what the user's file held, when the listing was
    appended to it. normalise: what of a listing is compared (FreeCOM
    places blank lines otherwise in a batch file than under /C)."""
    found = []
    listing = normalise(listing)
    record = run.record
    if record is None:
        return ["ERRTO left no record: the run did not end"]
    failed = record.failed
    if failed is not None and isinstance(run.code, int):
        wanted = {0x36: FREE_SPACE_UNKNOWN, 0x52: NO_FILE_TABLE}.get(failed.function, run.code)
        if record.code != wanted:
            found.append(f"ERRTO failed the call with {record.code}, not {wanted}")
    output = run.output
    if appended_text is not None:
        if run.appended_to is None or not run.appended_to.startswith(appended_text):
            found.append("the user's file lost what it held")
            output = None
        else:
            output = run.appended_to[len(appended_text):]
    if output is not None:
        output = normalise(output)
    if run.errorlevel == 0:
        if run.errors:
            found.append(f"errorlevel 0 with {run.errors!r} on handle 2")
        if output is not None and output != listing:
            found.append("errorlevel 0 without the whole listing: "
                         + (f"{len(output)} of {len(listing)} bytes" if output else "nothing"))
    elif run.errorlevel == 1:
        lines = run.errors.split(b"\r\n")
        if len(lines) != 2 or lines[1] != b"":
            found.append(f"errorlevel 1 with {run.errors!r} on handle 2, not one line")
        else:
            found += message_problems(run, lines[0].decode("ascii", errors="replace"))
        if output is not None and not listing.startswith(output):
            found.append("errorlevel 1 with standard output not a first part of the listing")
    else:
        found.append(f"errorlevel {run.errorlevel}")
    deleting_it_failed = (failed is not None and failed.function == 0x41
                          and failed.name.upper().endswith("CATALOG.TMP"))
    if (old_catalog is not None and before_exec and failed is not None and failed.ax == 0x3D00
            and failed.name.upper().endswith("CATALOG.TMP")):
        refusal = f"TRANSDIR: {texts.message('cannot_prepare_listing_file')}: ".encode()
        if run.errorlevel != 1 or not run.errors.startswith(refusal):
            found.append("a CATALOG.TMP from before that could not be opened at the check "
                         "was not refused")
    if old_catalog is not None and before_exec and run.errorlevel == 1:
        # Refused before anything ran: the old file stays as it was.
        if run.left_catalog != old_catalog:
            found.append("the CATALOG.TMP from before is gone or changed, though nothing ran")
    elif run.left_catalog is not None and not deleting_it_failed:
        found.append("CATALOG.TMP left behind")
    return found + surroundings_problems(record)


def surroundings_problems(record):
    """What a run left changed around it: the largest free block of memory,
    the INT 23h and INT 24h vectors."""
    found = []
    if record.free_before != record.free_after:
        found.append(f"the largest free block went from {record.free_before} to "
                     f"{record.free_after} paragraphs")
    if record.vectors_before != record.vectors_after:
        found.append(f"INT 23h and 24h went from {record.vectors_before} to "
                     f"{record.vectors_after}")
    return found


def outcome(run):
    """The run's outcome in words, for the table."""
    if run.record is None:
        return "no end"
    if run.errorlevel == 0:
        return "listing" if not run.errors else "errorlevel 0, a message"
    text = run.errors.decode("ascii", errors="replace").strip()
    return f"{run.errorlevel}: {text[len('TRANSDIR: '):] if text.startswith('TRANSDIR: ') else text}"


def places(calls):
    """Where in TRANSDIR each call of a plain run is, from the calls in
    their order (Call objects): the steps that main() and the DOS layer
    take, in words. Only for the table: no check depends on it."""
    described = []
    exec_seen = listing_open = False
    counts = {}
    previous = None
    for call in calls:
        f, name = call.function, call.name.upper()
        counts[f] = counts.get(f, 0) + 1
        if f == 0x4B:
            exec_seen = True
            what = "EXEC of the interpreter"
        elif f == 0x4A:
            what = ("take the lent memory back after DIR" if exec_seen
                    else "keep the image only, at start" if counts[f] == 1
                    else "lend memory to DIR")
        elif f == 0x43:
            what = "attributes of CATALOG.TMP"
        elif f == 0x3D and name == "NUL":
            what = "open NUL for the interpreter"
        elif f == 0x45:
            what = "a second handle for NUL"
        elif f == 0x3D:
            listing_open = exec_seen
            what = "open the listing" if exec_seen else "open CATALOG.TMP: a device?"
        elif f == 0x36 and call.dx != 0:
            what = "read the drive the argument names"
        elif f in (0x36, 0x73):
            what = "free clusters after DIR" if exec_seen else "free clusters, before DIR"
            what += " (AH=36h)" if f == 0x36 else " (AX=7303h)"
        elif call.ax == 0x440D:
            what = "volume serial after DIR" if exec_seen else "volume serial at the check"
        elif f == 0x44 and not exec_seen and call.bx == 1:
            what = "device information of standard output"
        elif f == 0x44 and not exec_seen:
            what = "CATALOG.TMP a device?"
        elif f == 0x44:
            what = "standard output a device?"
        elif f == 0x57:
            what = ("date and time of standard output" if call.bx == 1
                    else "date and time of CATALOG.TMP")
        elif f == 0x42 and not exec_seen:
            what = "position of standard output" if call.bx == 1 else "size of CATALOG.TMP"
        elif f == 0x52:
            what = ("DOS's file table: CATALOG.TMP's entry" if counts[f] == 1
                    else "DOS's file table: standard output's")
        elif f == 0x5A:
            what = "make a file of a new name here"
        elif f == 0x3E:
            if listing_open:
                what = "close the listing"
            elif exec_seen:
                what = "close NUL"
            elif previous in (0x44, 0x42, 0x52):
                what = "close CATALOG.TMP after its checks"
            elif previous == 0x5A:
                what = "close the file of a new name"
            else:
                what = FUNCTIONS[f]
        elif f == 0x41:
            what = ("delete the listing" if name.endswith("CATALOG.TMP")
                    else "delete the file of a new name")
        elif f == 0x3F:
            what = f"read the listing, block {counts[f]}"
        elif f == 0x40:
            what = "write the message" if call.bx == 2 else f"write the listing, block {counts[f]}"
        elif f == 0x68:
            what = "commit standard output"
        else:
            what = FUNCTIONS.get(f, "?")
        described.append(what)
        previous = f
    return described


def table(title, passes, verdicts):
    """The outcome of every run of a scenario as text, a line for each
    call: passes maps a pass's name to its runs in their order, verdicts
    maps (pass name, N) to the run's problems."""
    names = list(passes)
    lines = [title]
    calls = [run.record.failed for run in passes[names[0]] if run.record and run.record.failed]
    where = places(calls)
    for i, call in enumerate(calls):
        row = [f"{call.number:2d}", f"{call.ax:04X}", f"{where[i]:42s}"]
        for name in names:
            runs = passes[name]
            if i >= len(runs):
                row.append(f"{name}: -")
                continue
            found = verdicts.get((name, runs[i].n))
            row.append(f"{name}: {outcome(runs[i])}" + (f" [FAULT: {'; '.join(found)}]"
                                                         if found else ""))
        lines.append("  ".join(row))
    return "\n".join(lines)
