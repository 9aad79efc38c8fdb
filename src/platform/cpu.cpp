#include "platform/cpu.h"

// The same on every system: the processor is asked, and it tells (xgetbv) which registers the
// system saves for it.
#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace trelvox {

#if defined(__x86_64__) || defined(__i386__)
// Asks the processor itself (three instructions: the compiler's own detection asks it of every
// feature it knows, and each question is slow in a virtual machine).
CProcessorVectors ProcessorVectors() {
  CProcessorVectors v;
  unsigned a, b, c, d;
  if (__get_cpuid(1, &a, &b, &c, &d) && (c & bit_OSXSAVE) && __get_cpuid_count(7, 0, &a, &b, &c, &d)) {
    // Which registers the system saves: bits 1 and 2 (SSE, AVX), 5 to 7 (AVX-512).
    unsigned saved, high;
    __asm__("xgetbv" : "=a"(saved), "=d"(high) : "c"(0));
    v.avx512bw = (saved & 0xE6) == 0xE6 && (b & bit_AVX512F) && (b & bit_AVX512BW);
    v.avx2 = (saved & 0x06) == 0x06 && (b & bit_AVX2);
  }
  return v;
}
#else
CProcessorVectors ProcessorVectors() { return {}; }
#endif

}  // namespace trelvox
