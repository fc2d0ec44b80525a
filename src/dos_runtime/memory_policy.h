// What conventional memory the program holds, and when: see
// memory_policy.cpp for the whole policy.
#ifndef TRANSLIT_DIR_DOS_RUNTIME_MEMORY_POLICY_H
#define TRANSLIT_DIR_DOS_RUNTIME_MEMORY_POLICY_H

namespace dos {

// At start-up: hands back every paragraph past the image.
void keep_image_only();
// For the time a child process runs: hands back the stream buffers too.
void give_back_buffers();
// After it: takes the stream buffers back, empty. False when DOS cannot
// give them, which happens when the child left something resident right
// behind the program; the program still holds its code, data and stack.
bool take_back_buffers();

}  // namespace dos

#endif
