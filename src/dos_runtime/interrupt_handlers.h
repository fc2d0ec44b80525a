// The program's own Ctrl-Break (INT 23h) and critical-error (INT 24h)
// handlers, for the time it calls DOS itself. DOS puts the parent's
// handlers back when the program ends.
#ifndef TRANSLIT_DIR_DOS_RUNTIME_INTERRUPT_HANDLERS_H
#define TRANSLIT_DIR_DOS_RUNTIME_INTERRUPT_HANDLERS_H

#include "dos_runtime/int21.h"

namespace dos {

// Ctrl-C or Ctrl-Break only sets a flag, and DOS goes on with the call it
// was in: the program stops at its next look at break_seen(), cleanly.
// A critical error is answered Fail (DOS 3.1 and later), so that the call
// fails and the program says why (the INT 21h routine, int21.S, gives the
// handler's cause as the call's error); there is no Abort that would end
// it with its files open.
void install_own_handlers();
// A child process gets the handlers that the program's parent gave it, and
// behaves as it would if run directly.
void install_parents_handlers();

bool break_seen();

// After a call: the cause that the critical-error handler kept during it,
// as the INT 21h routine gives a call that failed at one (19 + cause:
// int21.h), or 0 where none came. For a call that says it failed without
// the carry flag (AH=36h), which the routine leaves as DOS gave it.
word critical_error_of_last_call();

}  // namespace dos

#endif
