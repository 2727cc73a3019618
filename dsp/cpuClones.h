#pragma once

// Hot loops compiled once per instruction set level; the loader picks the copy that the
// processor runs best. ThreadSanitizer builds keep the generic copy only: g++ instruments the
// loader's selection function too, and it then runs before the sanitizer's runtime is ready.
#if defined(__SANITIZE_THREAD__)
#define VALIX_CLONES_AVX2
#define VALIX_CLONES_AVX2_AVX512
#else
#define VALIX_CLONES_AVX2 [[gnu::target_clones("arch=x86-64-v3", "default")]]
#define VALIX_CLONES_AVX2_AVX512 \
  [[gnu::target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")]]
#endif
