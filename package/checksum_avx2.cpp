// The checksum's AVX2 path: sixteen pairs, a full cycle of scales, to a
// 256-bit vector. Its two 128-bit halves hold pairs 0-7 and 8-15.
#include "package/checksum_internal.h"

#if defined(__SSE2__)

#define CHECKSUM_LANES_TARGET __attribute__((target("avx2")))
#include "package/checksum_lanes.h"

namespace {

#define AVX2_LANE __attribute__((target("avx2"), always_inline)) inline static

struct Avx2Lanes {
  typedef __m256i V;
  static const uint32_t kBytes = 32;

  AVX2_LANE V Load(const uint8_t* at) { return _mm256_loadu_si256(reinterpret_cast<const V*>(at)); }
  AVX2_LANE V Table(const int16_t* at) { return _mm256_load_si256(reinterpret_cast<const V*>(at)); }
  AVX2_LANE V Set16(short x) { return _mm256_set1_epi16(x); }
  AVX2_LANE V Zero() { return _mm256_setzero_si256(); }
  AVX2_LANE V And(V a, V b) { return _mm256_and_si256(a, b); }
  AVX2_LANE V Xor(V a, V b) { return _mm256_xor_si256(a, b); }
  AVX2_LANE V Add16(V a, V b) { return _mm256_add_epi16(a, b); }
  AVX2_LANE V Sub16(V a, V b) { return _mm256_sub_epi16(a, b); }
  AVX2_LANE V Multiply16(V a, V b) { return _mm256_mullo_epi16(a, b); }
  AVX2_LANE V Shift16Right8(V a) { return _mm256_srli_epi16(a, 8); }
  AVX2_LANE V Add32(V a, V b) { return _mm256_add_epi32(a, b); }
  AVX2_LANE V Shift32Left16(V a) { return _mm256_slli_epi32(a, 16); }
  AVX2_LANE V MultiplyAdd(V a, V b) { return _mm256_madd_epi16(a, b); }

  // Every 16-bit lane takes the last lane of its 128-bit half (pshufb picks
  // bytes 14 and 15 of the half).
  AVX2_LANE V LastOfHalf16(V u) { return _mm256_shuffle_epi8(u, _mm256_set1_epi16(0x0F0E)); }

  // Each 16-bit lane plus every lane before it: within each half, then the
  // first half's total into the second.
  AVX2_LANE V PrefixSum16(V u) {
    u = _mm256_add_epi16(u, _mm256_bslli_epi128(u, 2));
    u = _mm256_add_epi16(u, _mm256_bslli_epi128(u, 4));
    u = _mm256_add_epi16(u, _mm256_bslli_epi128(u, 8));
    V halfTotals = LastOfHalf16(u);
    return _mm256_add_epi16(u, _mm256_permute2x128_si256(halfTotals, halfTotals, 0x08));
  }

  AVX2_LANE V BroadcastLast16(V u) { return _mm256_permute4x64_epi64(LastOfHalf16(u), 0xFF); }

  AVX2_LANE uint32_t Sum32(V x) {
    __m128i y = _mm_add_epi32(_mm256_castsi256_si128(x), _mm256_extracti128_si256(x, 1));
    y = _mm_add_epi32(y, _mm_shuffle_epi32(y, 0x4E));
    y = _mm_add_epi32(y, _mm_shuffle_epi32(y, 0xB1));
    return static_cast<uint32_t>(_mm_cvtsi128_si32(y));
  }

  AVX2_LANE void StoreSum16(uint8_t out[16], V x) {
    __m128i y = _mm_add_epi16(_mm256_castsi256_si128(x), _mm256_extracti128_si256(x, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), y);
  }

  AVX2_LANE void StoreXor(uint8_t out[16], V x) {
    __m128i y = _mm_xor_si128(_mm256_castsi256_si128(x), _mm256_extracti128_si256(x, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), y);
  }
};

}  // namespace

__attribute__((target("avx2"))) void AddToChecksumAvx2(PackageChecksum* state, const void* bytes,
                                                       uint32_t length) {
  const uint8_t* p = static_cast<const uint8_t*>(bytes);
  const uint32_t kChunk = checksum_lanes::kChunk;
  uint32_t chunks = length / kChunk;
  if (chunks != 0) {
    checksum_lanes::AddChunks<Avx2Lanes>(state, p, chunks);
    // GCC adds no vzeroupper to a target("avx2") function; without it, SSE
    // code run later pays for the dirty upper halves.
    _mm256_zeroupper();
  }
  AddToChecksumReference(state, p + chunks * kChunk, length - chunks * kChunk);
}

#else  // no SSE2: the plain loop

void AddToChecksumAvx2(PackageChecksum* state, const void* bytes, uint32_t length) {
  AddToChecksumReference(state, bytes, length);
}

#endif
