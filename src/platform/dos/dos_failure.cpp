#include "platform/dos/dos_failure.h"

namespace platform {

namespace {

error_code last_cause = 0;

}  // namespace

void note_failure(error_code cause) { last_cause = cause; }

error_code last_error() { return last_cause; }

int int21_noting_failure(unsigned ax, unsigned bx, unsigned cx, const void* dx) {
  const dos::result r = dos::int21(ax, bx, cx, dx);
  if (!r.failed) return r.value;
  note_failure(r.value);
  return kCallFailed;
}

int int21_noting_failure(unsigned ax, const void* dx) {
  return int21_noting_failure(ax, 0, 0, dx);
}

}  // namespace platform
