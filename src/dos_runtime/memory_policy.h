// What conventional memory the program holds, and when: see
// memory_policy.cpp for the whole policy.
#ifndef TRANSLIT_DIR_DOS_RUNTIME_MEMORY_POLICY_H
#define TRANSLIT_DIR_DOS_RUNTIME_MEMORY_POLICY_H

// For storage that is used only before a child process runs, or only
// after it once take_back_buffers() has succeeded: it goes into the memory
// that the program gives back to DOS for that time, and holds nothing
// across the child's run. It is not cleared at start-up.
#define DOS_GIVEN_BACK_WHILE_CHILD_RUNS [[gnu::section(".after_exec")]]

namespace dos {

// At start-up: hands back every paragraph past the image.
void keep_image_only();
// For the time a child process runs: hands back everything marked
// DOS_GIVEN_BACK_WHILE_CHILD_RUNS.
void give_back_buffers();
// After it: takes that memory back, holding nothing. False when DOS
// cannot give it, which happens when the child left something resident
// right behind the program; the program still holds its code, data and
// stack.
bool take_back_buffers();

}  // namespace dos

#endif
