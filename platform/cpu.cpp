// cpuid and xgetbv are the same on Windows and POSIX; other processors get
// only the baseline.
#include "platform/cpu.h"

#if defined(__i386__) || defined(__x86_64__)

#include <cpuid.h>

namespace {

// __builtin_cpu_supports would do, but on mingw it links libgcc's whole CPU
// model table (4.7 KiB); the updater has room for the three questions only.
int DetectAvx2() {
  unsigned a, b, c, d;
  const unsigned kOsXsave = 1u << 27, kAvx = 1u << 28, kAvx2 = 1u << 5;
  if (!__get_cpuid(1, &a, &b, &c, &d) || (c & (kOsXsave | kAvx)) != (kOsXsave | kAvx)) return 0;
  unsigned stateLow, stateHigh;
  __asm__("xgetbv" : "=a"(stateLow), "=d"(stateHigh) : "c"(0));
  if ((stateLow & 6) != 6) return 0;  // the system does not save YMM registers
  if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return 0;
  return (b & kAvx2) != 0;
}

}  // namespace

int CpuHasAvx2() {
  // cpuid is slow under a hypervisor, so the answer is kept after the first call.
  static int usable = -1;
  int known = __atomic_load_n(&usable, __ATOMIC_RELAXED);
  if (known < 0) {
    known = DetectAvx2();
    __atomic_store_n(&usable, known, __ATOMIC_RELAXED);
  }
  return known;
}

#else

int CpuHasAvx2() { return 0; }

#endif
