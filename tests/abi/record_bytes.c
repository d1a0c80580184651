/* The record layout as bytes: a C caller and the library agree on where every
 * field of a device record lives and how its numbers are stored.
 *
 * The caller places values at the fixed offsets of the binary interface,
 * written and read back as raw little-endian bytes, never through the struct
 * members. The library then fills a record from them with its own compiled
 * view of the struct, and prints what it reads. A library built with another
 * idea of any offset, of the record size, of 64-bit alignment or of byte order
 * writes or prints the wrong bytes, and the whole-table comparison below names
 * the field. Built for each target, so the ARM build checks the ARM bytes. */
#define _POSIX_C_SOURCE 200809L
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "quarn.h"

enum kind { TEXT, I32, U32, U64 };

struct field {
    const char *name;
    size_t offset;
    size_t width;
    enum kind kind;
    int copied; /* one of the thirteen texts and six numbers a record copy moves */
};

/* The interface's offsets, spelled out rather than taken from the header. */
static const struct field record_fields[] = {
    {"manufacturer", 0, 64, TEXT, 1},
    {"product", 64, 64, TEXT, 1},
    {"map_dev", 128, 8, TEXT, 1},
    {"serial_num", 136, 64, TEXT, 1},
    {"fw_ver", 200, 16, TEXT, 1},
    {"usb_version", 216, 16, TEXT, 1},
    {"lock_state", 232, 32, TEXT, 1},
    {"passwd", 264, 64, TEXT, 1},
    {"password_hint", 328, 64, TEXT, 1},
    {"usb_speed", 392, 16, TEXT, 1},
    {"is_connected", 408, 8, TEXT, 1},
    {"str_size", 416, 32, TEXT, 1},
    {"share_base", 448, 64, TEXT, 1},
    {"total_size", 512, 8, U64, 0},
    {"bus_num", 520, 4, I32, 1},
    {"dev_num", 524, 4, I32, 1},
    {"usb_port", 528, 4, I32, 1},
    {"product_id", 532, 4, U32, 1},
    {"vendor_id", 536, 4, U32, 1},
    {"support_pwm", 540, 4, I32, 1},
    {"web_no_display", 544, 4, I32, 0},
    {"second_disk", 548, 4, I32, 0},
    {"host_no", 552, 4, I32, 0},
    {"(gap)", 556, 4, U32, 0},
};
#define RECORD_FIELDS (sizeof record_fields / sizeof record_fields[0])

static const struct field partition_fields[] = {
    {"part_dev", 0, 8, TEXT, 0},
    {"share_name", 8, 64, TEXT, 0},
    {"base_path", 72, 256, TEXT, 0},
    {"mounted_date", 328, 32, TEXT, 0},
    {"label", 360, 64, TEXT, 0},
    {"fs_type", 424, 32, TEXT, 0},
    {"size", 456, 8, U64, 0},
};
#define PARTITION_FIELDS (sizeof partition_fields / sizeof partition_fields[0])

#define RECORD_SIZE 59952u
#define PARTITIONS_AT 560u
#define PARTITION_SIZE 464u
#define RECORDS 14u

#define SRC 2
#define DST 5
#define DST_TOTAL UINT64_C(0x7172737475767778)

static int failures;

#define CHECK(cond)                                                             \
    do {                                                                        \
        if (!(cond)) {                                                          \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
            ++failures;                                                         \
        }                                                                       \
    } while (0)

static unsigned char *table_bytes(void) { return (unsigned char *)stor_info; }

static unsigned char *record_at(unsigned char *table, unsigned index) {
    return table + (size_t)index * RECORD_SIZE;
}

static unsigned char *partition_at(unsigned char *record, unsigned k) {
    return record + PARTITIONS_AT + (size_t)k * PARTITION_SIZE;
}

static const struct field *record_field(const char *name) {
    size_t i;
    for (i = 0; i < RECORD_FIELDS; ++i)
        if (strcmp(record_fields[i].name, name) == 0) return &record_fields[i];
    fprintf(stderr, "no field %s\n", name);
    exit(2);
}

static const struct field *partition_field(const char *name) {
    size_t i;
    for (i = 0; i < PARTITION_FIELDS; ++i)
        if (strcmp(partition_fields[i].name, name) == 0) return &partition_fields[i];
    fprintf(stderr, "no field %s\n", name);
    exit(2);
}

/* Numbers as the interface stores them: little-endian, whatever the host. */
static void put_le(unsigned char *at, uint64_t value, size_t width) {
    size_t i;
    for (i = 0; i < width; ++i) at[i] = (unsigned char)(value >> (8 * i));
}

static uint64_t get_le(const unsigned char *at, size_t width) {
    uint64_t value = 0;
    size_t i;
    for (i = 0; i < width; ++i) value |= (uint64_t)at[i] << (8 * i);
    return value;
}

static void put_text(unsigned char *base, const struct field *f, const char *text) {
    if (strlen(text) >= f->width) {
        fprintf(stderr, "%s does not fit %s\n", text, f->name);
        exit(2);
    }
    memcpy(base + f->offset, text, strlen(text) + 1);
}

static void set_text(unsigned index, const char *name, const char *text) {
    put_text(record_at(table_bytes(), index), record_field(name), text);
}

static void set_number(unsigned index, const char *name, uint64_t value) {
    const struct field *f = record_field(name);
    put_le(record_at(table_bytes(), index) + f->offset, value, f->width);
}

static void set_partition(unsigned index, unsigned k, const char *tag, uint64_t size) {
    unsigned char *p = partition_at(record_at(table_bytes(), index), k);
    char text[64];
    size_t i;
    for (i = 0; i + 1 < PARTITION_FIELDS; ++i) {
        snprintf(text, sizeof text, "%s.%s", tag, partition_fields[i].name);
        if (partition_fields[i].width < sizeof text) text[partition_fields[i].width - 1] = '\0';
        put_text(p, &partition_fields[i], text);
    }
    put_le(p + partition_field("size")->offset, size, 8);
}

/* Names the field that holds byte `at` of the table. */
static void describe(size_t at, char *out, size_t len) {
    const unsigned record = (unsigned)(at / RECORD_SIZE);
    const size_t in_record = at % RECORD_SIZE;
    size_t i;
    if (in_record >= PARTITIONS_AT) {
        const unsigned k = (unsigned)((in_record - PARTITIONS_AT) / PARTITION_SIZE);
        const size_t in_part = (in_record - PARTITIONS_AT) % PARTITION_SIZE;
        for (i = PARTITION_FIELDS; i-- > 0;) {
            if (in_part >= partition_fields[i].offset) {
                snprintf(out, len, "record %u, partition %u, %s byte %zu", record, k,
                         partition_fields[i].name, in_part - partition_fields[i].offset);
                return;
            }
        }
    }
    for (i = RECORD_FIELDS; i-- > 0;) {
        if (in_record >= record_fields[i].offset) {
            snprintf(out, len, "record %u, %s byte %zu", record, record_fields[i].name,
                     in_record - record_fields[i].offset);
            return;
        }
    }
    snprintf(out, len, "record %u", record);
}

static void fill_tables(void) {
    size_t i;
    unsigned char *dst = record_at(table_bytes(), DST);

    /* The source record: a distinct text per field, numbers whose bytes all
     * differ, so a shifted or swapped read cannot look right by chance. */
    for (i = 0; i < RECORD_FIELDS; ++i) {
        const struct field *f = &record_fields[i];
        if (f->kind == TEXT) {
            char text[64];
            snprintf(text, sizeof text, "%s-of-two", f->name);
            if (f->width < sizeof text) text[f->width - 1] = '\0';
            set_text(SRC, f->name, text);
        }
    }
    set_text(SRC, "map_dev", "sdq");
    set_number(SRC, "total_size", UINT64_C(0x0102030405060708));
    set_number(SRC, "bus_num", 0x11223344);
    set_number(SRC, "dev_num", 0x21324354);
    set_number(SRC, "usb_port", 0x31425364);
    set_number(SRC, "product_id", 0xa1b2c3d4u);
    set_number(SRC, "vendor_id", 0xb1c2d3e4u);
    set_number(SRC, "support_pwm", 0x41526374);
    set_number(SRC, "web_no_display", 0x51627384);
    set_number(SRC, "second_disk", 0x61728394);
    set_number(SRC, "host_no", 0x718293a4);
    set_partition(SRC, 0, "p0", UINT64_C(0x1112131415161718));
    set_partition(SRC, 127, "p127", UINT64_C(0x2122232425262728));

    /* The destination: texts full of filler that the copy overwrites only up
     * to each new terminator, and its own values in every field it keeps. */
    for (i = 0; i < RECORD_FIELDS; ++i)
        if (record_fields[i].kind == TEXT) memset(dst + record_fields[i].offset, 0xee, record_fields[i].width);
    set_number(DST, "total_size", DST_TOTAL);
    set_number(DST, "web_no_display", 0x0a0b0c0d);
    set_number(DST, "second_disk", 0x1a1b1c1d);
    set_number(DST, "host_no", 0x2a2b2c2d);
    set_partition(DST, 3, "five", UINT64_C(0x3132333435363738));
}

/* What the library must make of a snapshot of the table taken before it ran. */
static void expected_after_copy(unsigned char *table) {
    unsigned char *from = record_at(table, SRC);
    unsigned char *to = record_at(table, DST);
    size_t i;
    for (i = 0; i < RECORD_FIELDS; ++i) {
        const struct field *f = &record_fields[i];
        if (!f->copied) continue;
        if (f->kind == TEXT)
            memcpy(to + f->offset, from + f->offset, strlen((const char *)from + f->offset) + 1);
        else
            memcpy(to + f->offset, from + f->offset, f->width);
    }
    put_text(to, record_field("str_size"), "1863.02 GB");
}

static void check_table(const unsigned char *expected) {
    const unsigned char *actual = table_bytes();
    size_t i;
    int reported = 0;
    CHECK(sizeof stor_info == RECORDS * RECORD_SIZE);
    for (i = 0; i < RECORDS * RECORD_SIZE; ++i) {
        if (actual[i] != expected[i]) {
            char where[128];
            describe(i, where, sizeof where);
            if (reported++ < 10)
                fprintf(stderr, "table byte %zu (%s): 0x%02x, expected 0x%02x\n", i, where, actual[i],
                        expected[i]);
        }
    }
    CHECK(reported == 0);
}

/* Each field of the record the library filled, decoded from its bytes. */
static void check_copied_fields(void) {
    const unsigned char *dst = record_at(table_bytes(), DST);
    char text[64];
    size_t i;
    for (i = 0; i < RECORD_FIELDS; ++i) {
        const struct field *f = &record_fields[i];
        if (f->kind != TEXT || strcmp(f->name, "str_size") == 0 || strcmp(f->name, "map_dev") == 0) continue;
        snprintf(text, sizeof text, "%s-of-two", f->name);
        if (f->width < sizeof text) text[f->width - 1] = '\0';
        if (memcmp(dst + f->offset, text, strlen(text) + 1) != 0) {
            fprintf(stderr, "%s: library wrote \"%.*s\"\n", f->name, (int)f->width, (const char *)dst + f->offset);
            ++failures;
        }
    }
    CHECK(memcmp(dst + 128, "sdq", 4) == 0);
    CHECK(memcmp(dst + 416, "1863.02 GB", 11) == 0);
    CHECK(get_le(dst + 512, 8) == DST_TOTAL);
    CHECK(get_le(dst + 520, 4) == 0x11223344);
    CHECK(get_le(dst + 524, 4) == 0x21324354);
    CHECK(get_le(dst + 528, 4) == 0x31425364);
    CHECK(get_le(dst + 532, 4) == 0xa1b2c3d4u);
    CHECK(get_le(dst + 536, 4) == 0xb1c2d3e4u);
    CHECK(get_le(dst + 540, 4) == 0x41526374);
    CHECK(get_le(dst + 544, 4) == 0x0a0b0c0d);
    CHECK(get_le(dst + 548, 4) == 0x1a1b1c1d);
    CHECK(get_le(dst + 552, 4) == 0x2a2b2c2d);
    CHECK(get_le(dst + 556, 4) == 0);
    /* The header's view of the same bytes. */
    CHECK(stor_info[DST].total_size == DST_TOTAL);
    CHECK(stor_info[DST].vendor_id == 0xb1c2d3e4u && stor_info[DST].host_no == 0x2a2b2c2d);
    CHECK(stor_info[SRC].partitions[127].size == UINT64_C(0x2122232425262728));
}

/* Standard output of Show_Scan_Info, read back from a file. */
static char *dump_output(void) {
    FILE *file = tmpfile();
    int saved;
    long len;
    char *text = NULL;
    if (!file) return NULL;
    fflush(stdout);
    saved = dup(1);
    dup2(fileno(file), 1);
    Show_Scan_Info();
    fflush(stdout);
    dup2(saved, 1);
    close(saved);
    fseek(file, 0, SEEK_END);
    len = ftell(file);
    if (len >= 0 && (text = malloc((size_t)len + 1)) != NULL) {
        rewind(file);
        text[fread(text, 1, (size_t)len, file)] = '\0';
    }
    fclose(file);
    return text;
}

struct text_buf {
    char text[4096];
    size_t len;
};

static void add(struct text_buf *b, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
static void add(struct text_buf *b, const char *fmt, ...) {
    va_list ap;
    int n;
    va_start(ap, fmt);
    n = vsnprintf(b->text + b->len, sizeof b->text - b->len, fmt, ap);
    va_end(ap);
    if (n > 0) b->len += (size_t)n < sizeof b->text - b->len ? (size_t)n : sizeof b->text - 1 - b->len;
}

static void expect_record(struct text_buf *b, const char *str_size, unsigned long long total) {
    add(b, "bus num =%d\nport=%d\ndev num=%d\n", 0x11223344, 0x31425364, 0x21324354);
    add(b, "vid=%x\npid=%x\n", 0xb1c2d3e4u, 0xa1b2c3d4u);
    add(b, "manufacturer=manufacturer-of-two\nproduct=product-of-two\n");
    add(b, "fw_ver=fw_ver-of-two\nserial_num=serial_num-of-two\nmap dev = sdq\n");
    add(b, "support pwm = %d\ntotal_size = %llu\n", 0x41526374, total);
    add(b, "share_base = share_base-of-two\nstr_size = %s\n", str_size);
}

static void expect_partition(struct text_buf *b, const char *tag, unsigned long long size) {
    add(b, "share name = %s.share_name\nbase path = %s.base_path\n", tag, tag);
    add(b, "mounted date = %s.mounted_date\nfilesystem = %s.fs_type\n", tag, tag);
    add(b, "partition size %llu\n", size);
}

static void check_dump(void) {
    static struct text_buf expected;
    char *actual;
    add(&expected, "***********************************\n");
    expect_record(&expected, "str_size-of-two", 0x0102030405060708ULL);
    expect_partition(&expected, "p0", 0x1112131415161718ULL);
    expect_partition(&expected, "p127", 0x2122232425262728ULL);
    expect_record(&expected, "1863.02 GB", DST_TOTAL);
    expect_partition(&expected, "five", 0x3132333435363738ULL);

    actual = dump_output();
    CHECK(actual != NULL);
    if (actual && strcmp(actual, expected.text) != 0) {
        fprintf(stderr, "the library printed:\n%s\nexpected:\n%s\n", actual, expected.text);
        ++failures;
    }
    free(actual);
}

int main(void) {
    unsigned char *expected = malloc(sizeof stor_info);
    if (!expected) return 2;

    fill_tables();
    memcpy(expected, stor_info, sizeof stor_info);
    expected_after_copy(expected);

    Copy_USB_Info(DST, SRC);
    Convert_Units(UINT64_C(1953514584), stor_info[DST].str_size);
    check_table(expected);
    check_copied_fields();

    /* The library reads the numbers where the caller put them. */
    CHECK(Get_USB_Index(0x11223344, 0x21324354) == SRC);
    CHECK(LIB_Get_USB_Index("sdq") == SRC);
    CHECK(LIB_Get_USB_Port("sdq") == 0x31425364);
    check_dump();

    free(expected);
    if (failures == 0) printf("record bytes: caller and library agree on every field\n");
    return failures == 0 ? 0 : 1;
}
