// The facts a caller or a replay needs to know which library it loaded.
#include "quarn.h"
#include "build/maker_ids.h"

namespace {

#define QUARN_TEXT_OF(x) #x
#define QUARN_VERSION_TEXT(a, b, c) QUARN_TEXT_OF(a) "." QUARN_TEXT_OF(b) "." QUARN_TEXT_OF(c)

// Constant-initialised: readable before any scan and from any thread.
constexpr QuarnBuildInfo kBuildInfo = {
    QUARN_VERSION_TEXT(QUARN_VERSION_MAJOR, QUARN_VERSION_MINOR, QUARN_VERSION_PATCH),
    quarn::kHouseVendorId,
    quarn::kDualDiskProductId,
    QUARN_BUILD_TYPE,
};

static_assert(sizeof(QUARN_VERSION_TEXT(QUARN_VERSION_MAJOR, QUARN_VERSION_MINOR, QUARN_VERSION_PATCH)) <=
              sizeof kBuildInfo.version);
static_assert(sizeof(QUARN_BUILD_TYPE) <= sizeof kBuildInfo.build_type, "build type name too long for its field");

}  // namespace

extern "C" const QuarnBuildInfo* quarn_build_info(void) { return &kBuildInfo; }
