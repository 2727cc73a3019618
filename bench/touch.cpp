// How long this machine takes to touch fresh memory: 232 MB written one byte per 4 KiB page,
// from plain malloc or from a 2 MiB-aligned block advised to use huge pages. On virtual
// machines a first touch can cost more than the arithmetic of a render, so the benchmark prints
// this before its ratios to say what kind of machine they came from.
// Usage: bench_touch plain|huge; prints the seconds taken.
#include <sys/mman.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  constexpr std::size_t bytes = 232u << 20;
  constexpr std::size_t hugeAlign = 2u << 20;
  const bool huge = argc > 1 && std::strcmp(argv[1], "huge") == 0;
  const auto start = std::chrono::steady_clock::now();
  auto* block =
      static_cast<volatile char*>(huge ? std::aligned_alloc(hugeAlign, bytes) : std::malloc(bytes));
  if (block == nullptr) return 1;
  if (huge) madvise(const_cast<char*>(block), bytes, MADV_HUGEPAGE);
  for (std::size_t at = 0; at < bytes; at += 4096) block[at] = 1;
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  std::printf("%.3f\n", took.count());
  std::free(const_cast<char*>(block));
  return 0;
}
