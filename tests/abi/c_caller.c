/* A firmware caller written in C: it sees the table through the public header
 * only, writes a record by field and has the library copy it, then reads the
 * copy byte for byte. Any disagreement about the layout shows here. */
#include <stdio.h>
#include <string.h>

#include "quarn.h"

static int failures;

#define CHECK(cond)                                                   \
  do {                                                                \
    if (!(cond)) {                                                    \
      fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      ++failures;                                                     \
    }                                                                 \
  } while (0)

int main(void) {
  DeviceRecord *src = &stor_info[2];
  DeviceRecord *dst = &stor_info[5];
  char size_text[QUARN_SIZE_TEXT_LEN] = "";

  CHECK(sizeof stor_info == 839328);
  CHECK(Get_USB_Index(0, 0) == 0);

  strcpy(src->map_dev, "sdc");
  strcpy(src->serial_num, "NAS1");
  strcpy(src->usb_speed, "5000");
  src->bus_num = 2;
  src->dev_num = 3;
  src->usb_port = 4;
  src->vendor_id = 0x1234;
  src->product_id = 0xabcd;
  src->support_pwm = 1;
  src->total_size = 976762584ULL;
  dst->host_no = 9;
  dst->partitions[127].size = 77;

  Copy_USB_Info(5, 2);
  CHECK(strcmp(dst->map_dev, "sdc") == 0);
  CHECK(strcmp(dst->serial_num, "NAS1") == 0);
  CHECK(strcmp(dst->usb_speed, "5000") == 0);
  CHECK(dst->bus_num == 2 && dst->dev_num == 3 && dst->usb_port == 4);
  CHECK(dst->vendor_id == 0x1234 && dst->product_id == 0xabcd && dst->support_pwm == 1);
  CHECK(dst->total_size == 0 && dst->host_no == 9 && dst->partitions[127].size == 77);
  CHECK(LIB_Get_USB_Index("sdc") == 2);
  CHECK(LIB_Get_USB_Port("sdc") == 4);
  CHECK(Get_USB_Index(2, 3) == 2);

  Convert_Units(1953514584ULL, size_text);
  CHECK(strcmp(size_text, "1863.02 GB") == 0);

  if (failures == 0) printf("C caller: layout and copy agree\n");
  return failures == 0 ? 0 : 1;
}
