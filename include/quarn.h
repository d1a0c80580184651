/*
 * libquarn: which USB disks are attached to the appliance, and what is known
 * about each of them.
 *
 * The device table below is read directly by firmware programs and copied byte
 * for byte by the manufacturing scan, so every record layout is part of the
 * binary interface: 32-bit ARM (EABI, hard float) and x86-64 Linux agree on
 * every offset, which the static assertions at the end of this header check.
 *
 * A full pass is, in this order:
 *   LIB_USB_Storage_Info_Scan();     discovery
 *   LIB_Scan_USB_Partition_Info();   partitions, shares, labels
 *   LIB_Scan_USB_Unlocking_Info();   lock state and hint
 *   LIB_Scan_USB_Support_PWM();      sleep-timer capability
 *   LIB_Save_USB_Information();      /var/www/xml/usb_info.xml
 * The scans assume the all-zero table of a freshly started process.
 *
 * Every absolute path the library uses is taken under $QUARN_SYSROOT when that
 * variable is set and non-empty, so a captured appliance tree can be replayed.
 */
#ifndef QUARN_H
#define QUARN_H

#include <stddef.h>
#include <stdint.h>

#if defined(__GNUC__)
#define QUARN_API __attribute__((visibility("default")))
#else
#define QUARN_API
#endif

/* The version of this header; quarn_build_info() says which library was loaded. */
#define QUARN_VERSION_MAJOR 1
#define QUARN_VERSION_MINOR 0
#define QUARN_VERSION_PATCH 0

#ifdef __cplusplus
extern "C" {
#endif

#define MAX_USB_DEVICES 14
#define MAX_PARTITIONS 128

/* Field widths in bytes, terminating NUL included. */
#define QUARN_DEV_NAME_LEN 8
#define QUARN_TEXT_LEN 64
#define QUARN_SHORT_TEXT_LEN 16
#define QUARN_STATE_LEN 32
#define QUARN_FLAG_TEXT_LEN 8
#define QUARN_SIZE_TEXT_LEN 32
#define QUARN_BASE_PATH_LEN 256
#define QUARN_DATE_LEN 32
#define QUARN_FS_TYPE_LEN 32

/* Buffer sizes that callers pass to the helpers that write into them. */
#define QUARN_HINT_BUF_LEN 129      /* Get_Password_Hint */
#define QUARN_AUTO_MOUNT_LEN 12     /* LIB_Read_Unlocking_Passowrd */
#define QUARN_PASSWD_BUF_LEN 65     /* LIB_Read_Unlocking_Passowrd */
#define QUARN_MOUNT_DIR_LEN 4096    /* Get_Device_Path */

typedef struct PartitionRecord {
    char part_dev[QUARN_DEV_NAME_LEN];       /* sdb1 */
    char share_name[QUARN_TEXT_LEN];
    char base_path[QUARN_BASE_PATH_LEN];     /* /mnt/USB/<mount name> */
    char mounted_date[QUARN_DATE_LEN];       /* seconds since the epoch */
    char label[QUARN_TEXT_LEN];              /* or "N/A" */
    char fs_type[QUARN_FS_TYPE_LEN];         /* or "unknown" */
    uint64_t size;                           /* 1 KiB blocks; > 1 = present */
} PartitionRecord;

typedef struct DeviceRecord {
    char manufacturer[QUARN_TEXT_LEN];
    char product[QUARN_TEXT_LEN];
    char map_dev[QUARN_DEV_NAME_LEN];        /* sdb; non-empty = usable disk */
    char serial_num[QUARN_TEXT_LEN];
    char fw_ver[QUARN_SHORT_TEXT_LEN];
    char usb_version[QUARN_SHORT_TEXT_LEN];  /* or "unknow" */
    char lock_state[QUARN_STATE_LEN];
    char passwd[QUARN_TEXT_LEN];             /* never reported */
    char password_hint[QUARN_TEXT_LEN];
    char usb_speed[QUARN_SHORT_TEXT_LEN];    /* Mbit/s, or "unknow" */
    char is_connected[QUARN_FLAG_TEXT_LEN];  /* "true" once listed */
    char str_size[QUARN_SIZE_TEXT_LEN];      /* "%2.2f GB" / "%2.2f MB" */
    char share_base[QUARN_TEXT_LEN];
    uint64_t total_size;                     /* 1 KiB blocks */
    int32_t bus_num;
    int32_t dev_num;
    int32_t usb_port;
    uint32_t product_id;
    uint32_t vendor_id;
    int32_t support_pwm;
    int32_t web_no_display;
    int32_t second_disk;
    int32_t host_no;
    /* 4 bytes of alignment padding, always 0 */
    PartitionRecord partitions[MAX_PARTITIONS];
} DeviceRecord;

/* ---- Build facts ----------------------------------------------------- */
/* What the loaded library was built as. A capture taken on an appliance
 * replays only with a library of the same ids: they decide which drives are
 * the maker's own. */
typedef struct QuarnBuildInfo {
    char version[16];                        /* "MAJOR.MINOR.PATCH" */
    uint32_t house_vendor_id;                /* the maker's USB vendor id */
    uint32_t dual_disk_product_id;           /* the two-disk enclosure's product id */
    char build_type[32];                     /* Release, RelWithDebInfo, Debug, ... */
} QuarnBuildInfo;

/* A record in read-only static data, valid for the life of the process. */
QUARN_API const QuarnBuildInfo *quarn_build_info(void);

/* ---- Device table ---------------------------------------------------- */
QUARN_API extern DeviceRecord stor_info[MAX_USB_DEVICES];
QUARN_API extern DeviceRecord special_stor_info;

QUARN_API int Get_USB_Index(int bus_num, int dev_num);
QUARN_API int LIB_Get_USB_Index(const char *dev);
QUARN_API int LIB_Get_USB_Port(const char *dev);
QUARN_API void Copy_USB_Info(int dst, int src);
QUARN_API void Show_Scan_Info(void);

/* ---- Text helpers ---------------------------------------------------- */
QUARN_API void Clean_End_Character(char *text);
QUARN_API int LIB_Convert_Char(char *text);
QUARN_API void Convert_Serail_Number(char *serial);
/* out holds at least QUARN_SIZE_TEXT_LEN bytes; below 1024 KiB it is left as it was. */
QUARN_API void Convert_Units(uint64_t size_kib, char *out);

/* ---- Debug trace ----------------------------------------------------- */
QUARN_API extern int dbg_flag;
QUARN_API extern char active_dev[16];
QUARN_API int debug_printf(const char *file, int line, const char *fmt, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;

/* ---- Discovery ------------------------------------------------------- */
QUARN_API int LIB_Scan_Proc_SCSI_USB(void);
QUARN_API int LIB_Get_USB_Disk_Size(const char *dev, uint64_t *size_out);
QUARN_API int LIB_Get_USB_Count(void);
QUARN_API int LIB_Scan_Proc_USB_Storage_Info(void);
QUARN_API int Add_Corvana_Disk_Info(int index);
QUARN_API int LIB_Scan_Sys_USB_Storage_Info(int bus);
QUARN_API int LIB_USB_Storage_Info_Scan(void);
QUARN_API int Mfg_Scan_Proc_USB_Storage_Info(void);
/* dst holds at least sizeof(stor_info) bytes; returns dst. */
QUARN_API void *LIB_Mfg_USB_Scan(void *dst);

/* ---- Mounts and partitions ------------------------------------------- */
QUARN_API int Check_Storage_Mount_Exist(const char *pattern);
QUARN_API int Check_Mounts_OK(const char *name);
/* dst holds at least QUARN_MOUNT_DIR_LEN bytes. */
QUARN_API void Get_Device_Path(const char *name, char *dst);
QUARN_API void LIB_Scan_USB_Partition_Info(void);
/* out holds QUARN_DATE_LEN bytes. */
QUARN_API void Get_Mount_Date(const char *path, char *out);
/* out holds QUARN_TEXT_LEN bytes. */
QUARN_API void LIB_Get_USB_LABEL(const char *dev, char *out);
/* out holds QUARN_FS_TYPE_LEN bytes. */
QUARN_API void Get_Filesystem_Type(const char *path, char *out);

/* ---- Report ---------------------------------------------------------- */
QUARN_API int LIB_Save_USB_Information(void);

/* ---- Drive security -------------------------------------------------- */
QUARN_API void LIB_Scan_USB_Unlocking_Info(void);
/* hint holds QUARN_HINT_BUF_LEN bytes; returns hint. */
QUARN_API char *Get_Password_Hint(const char *dev, char *hint);
QUARN_API int LIB_Save_Unlocking_Passowrd(const char *add_dev, const char *serial_num,
                                          const char *auto_mount, const char *passwd,
                                          int remember);
QUARN_API int LIB_Read_Unlocking_Passowrd(const char *serial_num, char *auto_mount,
                                          char *passwd);
QUARN_API void Search_Unlocking_Passwd(void);
QUARN_API int Save_USB_Add_Event(const char *add_dev);
QUARN_API int LIB_USB_Encode_b64(char *dst, const char *src, int dst_size);
QUARN_API int LIB_USB_Decode_b64(char *dst, const char *src, int dst_size);

/* ---- Power ----------------------------------------------------------- */
QUARN_API int Check_USB_Support_Sleep_Mode(const char *dev);
QUARN_API void LIB_Scan_USB_Support_PWM(void);

/* ---- Caller locks and backup termination ------------------------------ */
/* offset and len are off64_t, spelled int64_t so that C callers need no feature macro. */
QUARN_API int file_lock_reg(int fd, int cmd, int type, int64_t offset, int whence, int64_t len);
QUARN_API int LOCK_FILE(const char *path);
QUARN_API int UNLOCK_FILE(int fd, const char *path);
QUARN_API int LIB_Kill_USB_Backup(void);

#ifdef __cplusplus
}
#endif

/* ---- Layout: the binary interface, checked in C and C++ ------------------ */
#ifdef __cplusplus
#define QUARN_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define QUARN_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

QUARN_STATIC_ASSERT(offsetof(PartitionRecord, part_dev) == 0, "part_dev");
QUARN_STATIC_ASSERT(offsetof(PartitionRecord, share_name) == 8, "share_name");
QUARN_STATIC_ASSERT(offsetof(PartitionRecord, base_path) == 72, "base_path");
QUARN_STATIC_ASSERT(offsetof(PartitionRecord, mounted_date) == 328, "mounted_date");
QUARN_STATIC_ASSERT(offsetof(PartitionRecord, label) == 360, "label");
QUARN_STATIC_ASSERT(offsetof(PartitionRecord, fs_type) == 424, "fs_type");
QUARN_STATIC_ASSERT(offsetof(PartitionRecord, size) == 456, "size");
QUARN_STATIC_ASSERT(sizeof(PartitionRecord) == 464, "PartitionRecord size");

QUARN_STATIC_ASSERT(offsetof(DeviceRecord, manufacturer) == 0, "manufacturer");
QUARN_STATIC_ASSERT(offsetof(DeviceRecord, product) == 64, "product");
QUARN_STATIC_ASSERT(offsetof(DeviceRecord, map_dev) == 128, "map_dev");
QUARN_STATIC_ASSERT(offsetof(DeviceRecord, serial_num) == 136, "serial_num");
QUARN_STATIC_ASSERT(offsetof(DeviceRecord, fw_ver) == 200, "fw_ver");
QUARN_STATIC_ASSERT(offsetof(DeviceRecord, usb_version) == 216, "usb_version");
QUARN_STATIC_ASSERT(offsetof(DeviceRecord, lock_state) == 232, "lock_state");
QUARN_STATIC_ASSERT(offsetof(DeviceRecord, passwd) == 264, "passwd");
QUARN_STATIC_ASSERT(offsetof(DeviceRecord, password_hint) == 328, "password_hint");
QUARN_STATIC_ASSERT(offsetof(DeviceRecord, usb_speed) == 392, "usb_speed");
QUARN_STATIC_ASSERT(offsetof(DeviceRecord, is_connected) == 408, "is_connected");
QUARN_STATIC_ASSERT(offsetof(DeviceRecord, str_size) == 416, "str_size");
QUARN_STATIC_ASSERT(offsetof(DeviceRecord, share_base) == 448, "share_base");
QUARN_STATIC_ASSERT(offsetof(DeviceRecord, total_size) == 512, "total_size");
QUARN_STATIC_ASSERT(offsetof(DeviceRecord, bus_num) == 520, "bus_num");
QUARN_STATIC_ASSERT(offsetof(DeviceRecord, dev_num) == 524, "dev_num");
QUARN_STATIC_ASSERT(offsetof(DeviceRecord, usb_port) == 528, "usb_port");
QUARN_STATIC_ASSERT(offsetof(DeviceRecord, product_id) == 532, "product_id");
QUARN_STATIC_ASSERT(offsetof(DeviceRecord, vendor_id) == 536, "vendor_id");
QUARN_STATIC_ASSERT(offsetof(DeviceRecord, support_pwm) == 540, "support_pwm");
QUARN_STATIC_ASSERT(offsetof(DeviceRecord, web_no_display) == 544, "web_no_display");
QUARN_STATIC_ASSERT(offsetof(DeviceRecord, second_disk) == 548, "second_disk");
QUARN_STATIC_ASSERT(offsetof(DeviceRecord, host_no) == 552, "host_no");
QUARN_STATIC_ASSERT(offsetof(DeviceRecord, partitions) == 560, "partitions");
QUARN_STATIC_ASSERT(sizeof(DeviceRecord) == 59952, "DeviceRecord size");
QUARN_STATIC_ASSERT(sizeof(DeviceRecord) * MAX_USB_DEVICES == 839328, "table size");

QUARN_STATIC_ASSERT(offsetof(QuarnBuildInfo, house_vendor_id) == 16, "house_vendor_id");
QUARN_STATIC_ASSERT(offsetof(QuarnBuildInfo, dual_disk_product_id) == 20, "dual_disk_product_id");
QUARN_STATIC_ASSERT(offsetof(QuarnBuildInfo, build_type) == 24, "build_type");
QUARN_STATIC_ASSERT(sizeof(QuarnBuildInfo) == 56, "QuarnBuildInfo size");

#endif /* QUARN_H */
