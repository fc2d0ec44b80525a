// The start-up lines of the DOS test programs, which have no messages of
// their own.
extern "C" const char translit_needs_386_line[] = "test program: needs an 80386\r\n";
extern "C" const char translit_no_memory_line[] = "test program: not enough memory\r\n";
extern "C" const char translit_old_dos_line[] = "test program: needs DOS 3.1\r\n";
