// The start-up lines of the DOS test programs, which have no messages of
// their own: the hooks of src/dos_runtime/runtime.h.
#include "dos_runtime/memory_policy.h"
#include "dos_runtime/runtime.h"

extern "C" IN_UNPACKED_HEAD const char dos_program_line_start[] = "test program: ";
extern "C" IN_UNPACKED_HEAD const char dos_program_needs_386_text[] = "needs an 80386";
extern "C" IN_UNPACKED_HEAD const char dos_program_no_memory_text[] = "not enough memory";
// Printed after the run-once part has moved, as TRANSDIR's (messages.cpp).
extern "C" RUN_ONCE_BEFORE_CHILD const char dos_program_old_dos_text[] = "needs DOS 3.1";
