// The processor: which vector instructions beyond the baseline code may choose at run time.
#pragma once

namespace trelvox {

// Each: the processor has the instructions and the system saves their registers.
struct CProcessorVectors {
  bool avx2 = false;      // 32-byte integer vectors (AVX2)
  bool avx512bw = false;  // 64-byte vectors of 8- and 16-bit lanes (AVX-512 F and BW)
};

// Asks the processor (each call asks anew; callers keep the answer). Where the processor has
// none of these, or the system is not asked, every answer is false and 16-byte vectors are all
// there is (on x86: SSE2).
CProcessorVectors ProcessorVectors();

}  // namespace trelvox
