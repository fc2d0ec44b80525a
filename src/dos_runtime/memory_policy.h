// What conventional memory the program holds, and when. The program's
// memory is one segment from the PSP up, as com.ld lays it out:
//
//   0      100h                              __held_paragraphs           __image_paragraphs
//   | PSP  | code | constants | data | BSS | stack | run-once part | .lent |
//
// - DOS starts a .COM program with all free conventional memory. The
//   start-up code checks that this covers the image (crt0.S); then
//   keep_image_only() hands back the rest, so that there is room for the
//   interpreter.
// - A packed program's file (cmake/pack_com.py) holds the image up to the
//   end of the start-up code as it stands and the rest packed. Before
//   anything else uses it, the unpacker and the packed bytes lie past the
//   image's file end, over the BSS, the stack, the run-once part's and
//   .lent's place, which the start-up code sets up after, and at least
//   1 KB below the image's end (the packer refuses a program where not),
//   while the unpacker writes the image back.
// - While a child process (the interpreter) runs, the program holds its
//   code, data and stack only: the part past the stack, section .lent, is
//   lent to DOS, so that the child gets that memory too. What lies there
//   is marked LENT_WHILE_CHILD_RUNS and holds nothing across the child's
//   run: it is used only before the child starts, or after it once
//   take_lent_memory_back() has succeeded. It is not cleared at start-up.
// - Afterwards the program takes that memory back. That fails only when
//   the child left something right behind the program, which then owns
//   that memory: nothing marked LENT_WHILE_CHILD_RUNS may be touched any
//   more, and the program's command runner ends the run.
// - The run-once part holds the code and data marked RUN_ONCE_BEFORE_CHILD:
//   what runs only before the child starts (the start-up's hand-back of
//   memory and its reading of the arguments, the argument's checks, the
//   checks of CATALOG.TMP and of the disk before DIR, the interpreter's
//   name and command tail, the child's NUL handles), as a kernel discards
//   its start-up code. It is loaded at the end of the file; the start-up
//   code moves it to its place, the start of the lent memory (crt0.S), and
//   it is lent with the rest, so that the child gets its bytes too, and
//   may write over them: nothing in the part runs or is read once EXEC has
//   been called, whether the child ran or not, and take_lent_memory_back()
//   does not bring it back.
//
// The environment copy that DOS makes for the child is the child's, and is
// freed when it ends.
//
// Where LENT_WHILE_CHILD_RUNS may stand: on a variable defined in a source
// file, at namespace scope or as a static of a function that is neither
// inline nor a template, under a name that no held object of the program
// has. g++ drops the section without a word on a static of a template
// and on an inline variable (under link-time optimisation), so a buffer
// marked in a header would be held. The build refuses a program in which
// an object of a marked name lies outside .lent (cmake/check_lent.py).
#ifndef TRANSLIT_DIR_DOS_RUNTIME_MEMORY_POLICY_H
#define TRANSLIT_DIR_DOS_RUNTIME_MEMORY_POLICY_H

#define LENT_WHILE_CHILD_RUNS [[gnu::section(".lent")]]

// Where RUN_ONCE_BEFORE_CHILD may stand: on a function or a variable
// (constants too) defined in a source file, at namespace scope or as a
// static of such a function, neither inline nor a template nor a member
// of one (as with LENT_WHILE_CHILD_RUNS, g++ may emit such a one in a
// group of its own and drop the section), under a name that nothing held
// in the program has. Mark what only code before EXEC uses; what held code
// also uses after it (close_file, report, fingerprint) stays unmarked,
// and marked code may call it. Held code may call into the part before
// the memory is lent: the two entries today are the start-up's
// start_up(), from dos_start before main, and main's ready_to_run(), which
// ends with the command runner's prepare_command(). Such an entry is
// [[gnu::noinline]], since a function called once is inlined into its
// caller, a held one too (a marked function inlined into a marked one
// stays in the part; inlined into a held one it is held, which costs
// bytes but breaks nothing). Nothing that the marked code writes may be
// needed after EXEC unless it is held (unmarked), and no pointer into the
// part may be kept. An assembly routine goes into a section of the part's
// names, .runonce.FILE.NAME (int21.S's dos_file_table_entry). Each mark
// gives its declaration a section of its own, .runonce.FILE.N, so that
// code and data never share one (g++ refuses that). The build refuses a
// program in which something of a marked name lies outside the part, or
// in which code that can run once the memory has been lent for EXEC (what
// follows the call that lends it, what that calls, where it returns to,
// the interrupt handlers) or held data refers to the part
// (cmake/check_lent.py).
#define TRANSLIT_RUN_ONCE_TEXT(n) #n
#define TRANSLIT_RUN_ONCE_NUMBER(n) TRANSLIT_RUN_ONCE_TEXT(n)
#define RUN_ONCE_BEFORE_CHILD \
  [[gnu::section(".runonce." __FILE_NAME__ "." TRANSLIT_RUN_ONCE_NUMBER(__COUNTER__))]]

namespace dos {

// At start-up: hands back every paragraph past the image.
void keep_image_only();
// For the time a child process runs: lends DOS everything marked
// LENT_WHILE_CHILD_RUNS.
void lend_memory_to_child();
// After it: takes that memory back. False when DOS cannot give it back;
// the program still holds its code, data and stack.
bool take_lent_memory_back();

}  // namespace dos

#endif
