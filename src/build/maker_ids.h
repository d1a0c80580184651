// The maker's USB ids, fixed when the library is built.
#pragma once

#include <cstdint>

namespace quarn {

inline constexpr uint32_t kHouseVendorId = QUARN_HOUSE_VENDOR_ID;
inline constexpr uint32_t kDualDiskProductId = QUARN_DUAL_DISK_PRODUCT_ID;
// Cameras of this vendor are reported even when nothing of them is mounted.
inline constexpr uint32_t kCameraVendorId = 0x2672;

}  // namespace quarn
