/* A firmware program's full pass, as the README shows it: the calls in their
 * order, then the exported table read directly.
 *   cc full_pass.c $(pkg-config --cflags --libs quarn) -o full_pass
 *   QUARN_SYSROOT=/path/to/appliance-tree ./full_pass      (or on the appliance) */
#include <stdio.h>

#include <quarn.h>

int main(void) {
  LIB_USB_Storage_Info_Scan();   /* discovery: hosts, USB list, device tree */
  LIB_Scan_USB_Partition_Info(); /* partitions, shares, labels, file systems */
  LIB_Scan_USB_Unlocking_Info(); /* lock state and password hint */
  LIB_Scan_USB_Support_PWM();    /* sleep-timer capability */
  if (LIB_Save_USB_Information() != 0) /* /var/www/xml/usb_info.xml */
    fprintf(stderr, "the report could not be written\n");

  for (int i = 0; i < MAX_USB_DEVICES; i++) {
    const DeviceRecord *disk = &stor_info[i];
    if (disk->map_dev[0] == '\0') continue;
    printf("%s  %s  %s  %s\n", disk->map_dev, disk->str_size, disk->serial_num, disk->lock_state);
    for (int k = 0; k < MAX_PARTITIONS; k++) {
      const PartitionRecord *part = &disk->partitions[k];
      if (part->size > 1) printf("  %s on %s (%s)\n", part->share_name, part->base_path, part->fs_type);
    }
  }
  return 0;
}
