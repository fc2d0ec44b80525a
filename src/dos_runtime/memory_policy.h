// What conventional memory the program holds, and when. The program's
// memory is one segment from the PSP up, as com.ld lays it out:
//
//   0      100h                              __held_paragraphs      __image_paragraphs
//   | PSP  | code | constants | data | BSS | stack | .lent                 |
//
// - DOS starts a .COM program with all free conventional memory. The
//   start-up code checks that this covers the image (crt0.S); then
//   keep_image_only() hands back the rest, so that there is room for the
//   interpreter.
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
