#include "raravu_rarive/platform/vector_state.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace raravu_rarive {

#if defined(__x86_64__) || defined(__i386__)

namespace {

__attribute__((target("avx"))) void zero_upper() { _mm256_zeroupper(); }

bool has_avx() {
    static const bool avx = __builtin_cpu_supports("avx");
    return avx;
}

// XGETBV with ECX = 1 reads which state components are in use, where the processor offers it.
bool can_read_state_in_use() {
    static const bool readable = [] {
        unsigned a = 0, b = 0, c = 0, d = 0;
        return has_avx() && __get_cpuid_count(0xD, 1, &a, &b, &c, &d) && (a & (1u << 2)) != 0;
    }();
    return readable;
}

}  // namespace

void clear_vector_upper_halves() {
    if (has_avx()) zero_upper();
}

bool vector_upper_halves_in_use() {
    if (!can_read_state_in_use()) return false;
    unsigned low = 0, high = 0;
    asm volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(1));
    constexpr unsigned UPPER_HALVES = 1u << 2;  // the AVX state component
    return (low & UPPER_HALVES) != 0;
}

#else

void clear_vector_upper_halves() {}
bool vector_upper_halves_in_use() { return false; }

#endif

}  // namespace raravu_rarive
