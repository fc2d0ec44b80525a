// The program's environment block, NAME=value strings outside its segment.
#ifndef TRANSLIT_DIR_DOS_RUNTIME_ENVIRONMENT_H
#define TRANSLIT_DIR_DOS_RUNTIME_ENVIRONMENT_H

namespace dos {

// What get_environment() found.
enum class environment_value { found, not_set, too_long };

// Copies the value of the variable name (upper case, as DOS's SET stores
// names) into value. too_long when it does not fit with its terminating
// zero: value then holds its first capacity characters, unended.
environment_value get_environment(const char* name, char* value, unsigned capacity);

}  // namespace dos

#endif
