#include "platform/stats.h"

namespace quarn::platform {

Stats& stats() {
  static Stats s;
  return s;
}

}  // namespace quarn::platform
