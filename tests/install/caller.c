/* A firmware program built against the installed package alone: the header
 * from the include directory, the library through its SONAME link. */
#include <stdio.h>
#include <string.h>

#include <quarn.h>

int main(void) {
  char size_text[QUARN_SIZE_TEXT_LEN] = "";
  char name[] = "USB 3.0 Disk";
  Convert_Units(1048576u, size_text);
  LIB_Convert_Char(name);
  if (strcmp(size_text, "1.00 GB") != 0 || strcmp(name, "USB_3_0_Disk") != 0) {
    fprintf(stderr, "unexpected: '%s' '%s'\n", size_text, name);
    return 1;
  }
  if (LIB_Get_USB_Index("sdb") != -1 || sizeof stor_info != 839328) return 1;
  /* The library that was loaded is the one this header describes. */
  const QuarnBuildInfo *build = quarn_build_info();
  char header_version[16];
  snprintf(header_version, sizeof header_version, "%d.%d.%d", QUARN_VERSION_MAJOR, QUARN_VERSION_MINOR,
           QUARN_VERSION_PATCH);
  if (strncmp(build->version, header_version, sizeof build->version) != 0) {
    fprintf(stderr, "library %.16s, header %s\n", build->version, header_version);
    return 1;
  }
  printf("installed libquarn works; ids %04x:%04x\n", (unsigned)build->house_vendor_id,
         (unsigned)build->dual_disk_product_id);
  return 0;
}
