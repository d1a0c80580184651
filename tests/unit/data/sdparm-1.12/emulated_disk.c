/* A disk's answers to INQUIRY and MODE SENSE(10), given to the real sdparm
 * through LD_PRELOAD, so that its output can be captured on a machine without
 * a SCSI disk. With QUARN_DISK_HAS_TIMER set and non-empty the disk has a
 * power condition page whose standby_z timer is 9000 (changeable); otherwise
 * MODE SENSE of that page fails with ILLEGAL REQUEST, invalid field in CDB,
 * as on disks without the page. Every other command fails the same way. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>

static int check_condition(struct sg_io_hdr *h) {
  const unsigned char sense[18] = {0x70, 0, 0x05, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x24, 0x00};
  const unsigned n = h->mx_sb_len < sizeof sense ? h->mx_sb_len : sizeof sense;
  if (h->sbp && n) memcpy(h->sbp, sense, n);
  h->sb_len_wr = n;
  h->status = 0x02;
  h->masked_status = 0x01;
  h->host_status = 0;
  h->driver_status = 0x08;
  h->resid = h->dxfer_len;
  h->info = SG_INFO_CHECK;
  return 0;
}

static int good(struct sg_io_hdr *h, const unsigned char *data, unsigned n) {
  const unsigned m = n < h->dxfer_len ? n : h->dxfer_len;
  memset(h->dxferp, 0, h->dxfer_len);
  memcpy(h->dxferp, data, m);
  h->resid = h->dxfer_len - m;
  h->status = h->masked_status = h->host_status = h->driver_status = 0;
  h->sb_len_wr = 0;
  h->info = 0;
  return 0;
}

int ioctl(int fd, unsigned long request, ...) {
  va_list ap;
  va_start(ap, request);
  void *arg = va_arg(ap, void *);
  va_end(ap);
  if (request == SG_GET_VERSION_NUM) {
    *(int *)arg = 30536;
    return 0;
  }
  if (request == SG_IO) {
    struct sg_io_hdr *h = arg;
    const unsigned char *cdb = h->cmdp;
    const char *timer = getenv("QUARN_DISK_HAS_TIMER");
    if (cdb[0] == 0x12 && !(cdb[1] & 1)) {
      unsigned char inquiry[36] = {0x00, 0x00, 0x06, 0x02, 31, 0, 0, 0x02};
      memcpy(inquiry + 8, "ACME    USB HARDDRIVE   0100", 28);
      return good(h, inquiry, sizeof inquiry);
    }
    if (cdb[0] == 0x5a && (cdb[2] & 0x3f) == 0x1a && timer && *timer) {
      unsigned char page[48] = {0, 46, 0, 0, 0, 0, 0, 0, 0x1a, 0x26};
      if (cdb[2] >> 6 == 1) { /* changeable values */
        page[11] = 0x0f;
        memset(page + 16, 0xff, 4);
      } else { /* current, default, saved: standby_z on, 9000 */
        page[11] = 0x01;
        page[18] = 0x23;
        page[19] = 0x28;
      }
      return good(h, page, sizeof page);
    }
    return check_condition(h);
  }
  int (*next)(int, unsigned long, ...) = (int (*)(int, unsigned long, ...))dlsym(RTLD_NEXT, "ioctl");
  return next(fd, request, arg);
}
