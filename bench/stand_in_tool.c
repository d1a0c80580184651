/* One tiny program that stands in for blkid, kerrow and sdparm, chosen by
 * the name it is started under. It prints canned output shaped like the real
 * tools' and does nothing else, so that starting it costs little more than the
 * process itself: the benchmark's floor is then the price of the processes
 * the library cannot avoid, not of the tools' own work.
 *
 * Where the build knows the processor, the program runs without the C library
 * (its own entry point and four system calls): a static C library's start-up
 * alone doubles the cost of a start. Elsewhere it is an ordinary program.
 *
 * With QUARN_BENCH_LOG_CALLS=1 every start is appended to
 * $QUARN_TEST_CALLS/.all as "name arg1 arg2 ...", the log the test fixture
 * reads; the timed runs leave it unset. */
#include <stddef.h>

#ifdef STAND_IN_FREESTANDING

#define O_WRONLY 01
#define O_CREAT 0100
#define O_APPEND 02000
#define AT_FDCWD (-100)

#if defined(__x86_64__)
enum { SYS_write = 1, SYS_close = 3, SYS_openat = 257, SYS_exit_group = 231 };
static long sys4(long n, long a, long b, long c, long d) {
  register long r10 __asm__("r10") = d;
  long ret;
  __asm__ volatile("syscall" : "=a"(ret) : "a"(n), "D"(a), "S"(b), "d"(c), "r"(r10) : "rcx", "r11", "memory");
  return ret;
}
__asm__(".text\n.global _start\n_start:\n xor %rbp, %rbp\n mov %rsp, %rdi\n and $-16, %rsp\n call start_c\n hlt\n");
#elif defined(__aarch64__)
enum { SYS_write = 64, SYS_close = 57, SYS_openat = 56, SYS_exit_group = 94 };
static long sys4(long n, long a, long b, long c, long d) {
  register long x8 __asm__("x8") = n;
  register long x0 __asm__("x0") = a;
  register long x1 __asm__("x1") = b;
  register long x2 __asm__("x2") = c;
  register long x3 __asm__("x3") = d;
  __asm__ volatile("svc #0" : "+r"(x0) : "r"(x8), "r"(x1), "r"(x2), "r"(x3) : "memory");
  return x0;
}
__asm__(".text\n.global _start\n_start:\n mov x29, #0\n mov x0, sp\n bl start_c\n");
#elif defined(__arm__)
enum { SYS_write = 4, SYS_close = 6, SYS_openat = 322, SYS_exit_group = 248 };
static long sys4(long n, long a, long b, long c, long d) {
  register long r7 __asm__("r7") = n;
  register long r0 __asm__("r0") = a;
  register long r1 __asm__("r1") = b;
  register long r2 __asm__("r2") = c;
  register long r3 __asm__("r3") = d;
  __asm__ volatile("swi #0" : "+r"(r0) : "r"(r7), "r"(r1), "r"(r2), "r"(r3) : "memory");
  return r0;
}
__asm__(".text\n.global _start\n_start:\n mov fp, #0\n mov r0, sp\n bl start_c\n");
#else
#error "no freestanding start for this processor"
#endif

static long write(int fd, const void *buf, size_t n) { return sys4(SYS_write, fd, (long)buf, (long)n, 0); }
static int open_append(const char *path) {
  return (int)sys4(SYS_openat, AT_FDCWD, (long)path, O_WRONLY | O_CREAT | O_APPEND, 0644);
}
static void close(int fd) { sys4(SYS_close, fd, 0, 0, 0); }

/* The compiler may call these for copies and clears of its own. */
void *memcpy(void *dst, const void *src, size_t n) {
  unsigned char *d = dst;
  const unsigned char *s = src;
  while (n--) *d++ = *s++;
  return dst;
}
void *memmove(void *dst, const void *src, size_t n) {
  unsigned char *d = dst;
  const unsigned char *s = src;
  if (d < s) {
    while (n--) *d++ = *s++;
  } else {
    while (n--) d[n] = s[n];
  }
  return dst;
}
void *memset(void *dst, int c, size_t n) {
  unsigned char *d = dst;
  while (n--) *d++ = (unsigned char)c;
  return dst;
}
int memcmp(const void *a, const void *b, size_t n) {
  const unsigned char *x = a, *y = b;
  for (; n; --n, ++x, ++y)
    if (*x != *y) return *x - *y;
  return 0;
}

#else /* an ordinary program */

#include <fcntl.h>
#include <string.h>
#include <unistd.h>
static int open_append(const char *path) { return open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644); }

#endif

static size_t length(const char *s) {
  size_t n = 0;
  while (s[n]) ++n;
  return n;
}

static int same(const char *a, const char *b) {
  while (*a && *a == *b) ++a, ++b;
  return *a == *b;
}

static void put(int fd, const char *s) {
  size_t n = length(s);
  while (n > 0) {
    long w = write(fd, s, n);
    if (w <= 0) return;
    s += w;
    n -= (size_t)w;
  }
}

static const char *env_value(char **envp, const char *name) {
  const size_t n = length(name);
  for (; *envp; ++envp) {
    const char *e = *envp;
    size_t i = 0;
    while (i < n && e[i] == name[i]) ++i;
    if (i == n && e[n] == '=') return e + n + 1;
  }
  return NULL;
}

static const char *base_name(const char *path) {
  const char *base = path;
  for (; *path; ++path)
    if (*path == '/') base = path + 1;
  return base;
}

static void append(char *buf, size_t size, size_t *used, const char *word) {
  const size_t n = length(word);
  if (*used + n >= size) return;
  for (size_t i = 0; i < n; ++i) buf[(*used)++] = word[i];
}

static void log_call(char **envp, const char *name, int argc, char **argv) {
  const char *on = env_value(envp, "QUARN_BENCH_LOG_CALLS");
  const char *dir = env_value(envp, "QUARN_TEST_CALLS");
  if (!on || !same(on, "1") || !dir) return;
  char path[4096];
  size_t used = 0;
  append(path, sizeof path, &used, dir);
  append(path, sizeof path, &used, "/.all");
  path[used] = '\0';
  const int fd = open_append(path);
  if (fd < 0) return;
  static char line[1 << 18];  /* a batch names every partition */
  used = 0;
  append(line, sizeof line - 1, &used, name);
  for (int i = 1; i < argc; ++i) {
    append(line, sizeof line - 1, &used, " ");
    append(line, sizeof line - 1, &used, argv[i]);
  }
  line[used++] = '\n';
  if (write(fd, line, used) < 0) {
  }
  close(fd);
}

/* blkid -s LABEL DEV, blkid DEV, or blkid -c FILE DEV...: one line per
 * device, tags in probe order. */
static const char kBlkidTags[] = ": LABEL_FATBOOT=\"MEDIA\" LABEL=\"MEDIA\" UUID=\"5E1A-20C4\" BLOCK_SIZE=\"512\" "
                                 "TYPE=\"vfat\" PARTUUID=\"0c6a1d2e-01\"\n";
static int blkid(int argc, char **argv) {
  if (argc < 2) return 4;
  if (argc == 4 && same(argv[1], "-s") && same(argv[2], "LABEL")) {
    put(1, argv[3]);
    put(1, ": LABEL=\"MEDIA\"\n");
    return 0;
  }
  int first = 1;
  if (argc > 3 && same(argv[1], "-c")) first = 3;
  for (int i = first; i < argc; ++i) {
    put(1, argv[i]);
    put(1, kBlkidTags);
  }
  return 0;
}

/* kerrow status DEV: the bracketed code in its first line; every fourth disk
 * (sde, sdi, sdm: by the last letter) has no hardware security. kerrow
 * gethint DEV: the hint as 16-bit little-endian units ending in a zero unit. */
static int kerrow(int argc, char **argv) {
  if (argc < 3) return 1;
  if (same(argv[1], "status")) {
    const char *dev = argv[2];
    const char last = dev[length(dev) - 1];
    if (last >= 'b' && (last - 'b') % 4 == 3) {
      put(1, "device does not support security\n");
    } else {
      put(1, "security status: [0] (not locked)\n");
    }
    return 0;
  }
  if (same(argv[1], "gethint")) {
    static const char hint[] = {'b', 0, 'l', 0, 'u', 0, 'e', 0, 0, 0};
    return write(1, hint, sizeof hint) == (long)sizeof hint ? 0 : 1;
  }
  return 1;
}

/* sdparm -g SCT DEV: the header line and the timer field. */
static int sdparm(int argc, char **argv) {
  if (argc < 4) return 1;
  put(1, "    ");
  put(1, argv[3]);
  put(1, ": BENCH     DISK              0100\nSCT           9000  [cha: y, def:9000, sav:9000]\n");
  return 0;
}

static int stand_in(int argc, char **argv, char **envp) {
  const char *name = base_name(argc > 0 ? argv[0] : "");
  log_call(envp, name, argc, argv);
  if (same(name, "blkid")) return blkid(argc, argv);
  if (same(name, "kerrow")) return kerrow(argc, argv);
  if (same(name, "sdparm")) return sdparm(argc, argv);
  return 127;
}

#ifdef STAND_IN_FREESTANDING
/* The kernel's initial stack: argc, the argument pointers, NULL, the
 * environment pointers, NULL. */
__attribute__((used, noreturn)) void start_c(long *sp) {
  const int argc = (int)sp[0];
  char **argv = (char **)(sp + 1);
  char **envp = argv + argc + 1;
  sys4(SYS_exit_group, stand_in(argc, argv, envp), 0, 0, 0);
  for (;;) {
  }
}
#else
extern char **environ;
int main(int argc, char **argv) { return stand_in(argc, argv, environ); }
#endif
