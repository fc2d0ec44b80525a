"""What the DOS tests' batch files share, in DOSBox and on the real DOS
systems alike: the bytes of a DOS text, and the lines after a step that
flag what the step's program left.

A flag is a file that a line appends to, such as
"IF ERRORLEVEL 1 ECHO 1>> EL3.TXT". DOSBox and FreeDOS both open a line's
redirection before they look at its IF, so a flag file may exist, empty,
where the condition was false: a flag is judged by what it holds, never by
whether it is there. ECHO rather than COPY, so that a flag writes nothing
on the console, which the real-DOS suite reads.
"""


def dos_lines(lines):
    """The bytes of a batch file or listing: code page 866, CR LF line ends."""
    return "".join(line + "\r\n" for line in lines).encode("cp866")


def step_flags(n, folder=""):
    """The lines after step n's command: its errorlevel, 1 or more and 2 or
    more, in folder ELn.TXT, and a CATALOG.TMP left in the current folder
    in folder LEFTn.TXT."""
    return [f"IF ERRORLEVEL 1 ECHO 1>> {folder}EL{n}.TXT",
            f"IF ERRORLEVEL 2 ECHO 2>> {folder}EL{n}.TXT",
            f"IF EXIST CATALOG.TMP ECHO 1>> {folder}LEFT{n}.TXT"]


def errorlevel(flag):
    """0, 1, or 2 for 2 or more, from a step's ELn.TXT (its bytes, or None
    where the file is not there)."""
    return len((flag or b"").split())


def raised(flag):
    """Whether a flag file (its bytes, or None) says yes."""
    return bool((flag or b"").strip())
