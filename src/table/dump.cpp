// The console dump of the table, for people at the appliance's console.
#include <cstdio>

#include "quarn.h"

namespace {

// Binds only to a real array, so a field turned into a char pointer fails to compile instead of
// giving a wrong width.
template <std::size_t N>
int width(const char (&)[N]) {
  return static_cast<int>(N);
}

// Gives %.*s its two arguments, precision then text: printf stops at a NUL or at the field's end,
// so a field filled to its last byte needs no terminator.
#define FIELD(f) width(f), f

void dump_partition(const PartitionRecord& p) {
  std::printf("share name = %.*s\n", FIELD(p.share_name));
  std::printf("base path = %.*s\n", FIELD(p.base_path));
  std::printf("mounted date = %.*s\n", FIELD(p.mounted_date));
  std::printf("filesystem = %.*s\n", FIELD(p.fs_type));
  std::printf("partition size %lld\n", static_cast<long long>(p.size));
}

void dump_record(const DeviceRecord& r) {
  std::printf("bus num =%d\n", r.bus_num);
  std::printf("port=%d\n", r.usb_port);
  std::printf("dev num=%d\n", r.dev_num);
  std::printf("vid=%lx\n", static_cast<unsigned long>(r.vendor_id));
  std::printf("pid=%lx\n", static_cast<unsigned long>(r.product_id));
  std::printf("manufacturer=%.*s\n", FIELD(r.manufacturer));
  std::printf("product=%.*s\n", FIELD(r.product));
  std::printf("fw_ver=%.*s\n", FIELD(r.fw_ver));
  std::printf("serial_num=%.*s\n", FIELD(r.serial_num));
  std::printf("map dev = %.*s\n", FIELD(r.map_dev));
  std::printf("support pwm = %d\n", r.support_pwm);
  std::printf("total_size = %lld\n", static_cast<long long>(r.total_size));
  std::printf("share_base = %.*s\n", FIELD(r.share_base));
  std::printf("str_size = %.*s\n", FIELD(r.str_size));
  for (const PartitionRecord& p : r.partitions) {
    // A size of 1 is skipped just as 0 is; 2 is the smallest that prints.
    if (p.size > 1) dump_partition(p);
  }
}

#undef FIELD

}  // namespace

extern "C" void Show_Scan_Info(void) {
  std::printf("***********************************\n");
  for (const DeviceRecord& r : stor_info) {
    // A record with bus number 0 is passed over, not taken as the end, so records behind a gap
    // still print.
    if (r.bus_num != 0) dump_record(r);
  }
  std::fflush(stdout);
}
