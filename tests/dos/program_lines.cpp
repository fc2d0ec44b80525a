// The start-up lines of the DOS test programs, which have no messages of
// their own.
extern "C" const char translit_line_start[] = "test program: ";
extern "C" const char translit_needs_386_text[] = "needs an 80386";
extern "C" const char translit_no_memory_text[] = "not enough memory";
extern "C" const char translit_old_dos_text[] = "needs DOS 3.1";
