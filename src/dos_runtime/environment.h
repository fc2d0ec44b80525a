// The program's environment block, NAME=value strings outside its segment.
#ifndef TRANSLIT_DIR_DOS_RUNTIME_ENVIRONMENT_H
#define TRANSLIT_DIR_DOS_RUNTIME_ENVIRONMENT_H

namespace dos {

// Copies the value of the variable name (upper case, as DOS's SET stores
// names) into value. False when the variable is not set, or its value does
// not fit with its terminating zero.
bool get_environment(const char* name, char* value, unsigned capacity);

}  // namespace dos

#endif
