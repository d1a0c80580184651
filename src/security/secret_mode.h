#pragma once

#include <sys/types.h>

namespace quarn::security {

// Every file that holds a password, plain or encoded, is readable by its
// owner alone.
inline constexpr mode_t kSecretMode = 0600;

}  // namespace quarn::security
