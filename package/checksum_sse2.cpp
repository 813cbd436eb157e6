// The checksum's baseline vector path: eight pairs to a 128-bit vector.
#include "package/checksum_internal.h"

#if defined(__SSE2__)

#define CHECKSUM_LANES_TARGET
#include "package/checksum_lanes.h"

namespace {

// No target attribute, like the empty CHECKSUM_LANES_TARGET, so the template steps can inline
// these.
#define SSE2_LANE inline __attribute__((always_inline)) static

struct Sse2Lanes {
  typedef __m128i V;
  static const uint32_t kBytes = 16;

  SSE2_LANE V Load(const uint8_t* at) { return _mm_loadu_si128(reinterpret_cast<const V*>(at)); }
  // An aligned load: kTables is 32-byte aligned, and the template offsets its tables only by
  // multiples of eight lanes.
  SSE2_LANE V Table(const int16_t* at) { return _mm_load_si128(reinterpret_cast<const V*>(at)); }
  SSE2_LANE V Set16(short x) { return _mm_set1_epi16(x); }
  SSE2_LANE V Zero() { return _mm_setzero_si128(); }
  SSE2_LANE V And(V a, V b) { return _mm_and_si128(a, b); }
  SSE2_LANE V Xor(V a, V b) { return _mm_xor_si128(a, b); }
  SSE2_LANE V Add16(V a, V b) { return _mm_add_epi16(a, b); }
  SSE2_LANE V Sub16(V a, V b) { return _mm_sub_epi16(a, b); }
  SSE2_LANE V Multiply16(V a, V b) { return _mm_mullo_epi16(a, b); }
  SSE2_LANE V Shift16Right8(V a) { return _mm_srli_epi16(a, 8); }
  SSE2_LANE V Add32(V a, V b) { return _mm_add_epi32(a, b); }
  SSE2_LANE V Shift32Left16(V a) { return _mm_slli_epi32(a, 16); }
  SSE2_LANE V MultiplyAdd(V a, V b) { return _mm_madd_epi16(a, b); }

  // Each 16-bit lane plus every lane before it.
  SSE2_LANE V PrefixSum16(V u) {
    // Shifting by 2, 4, then 8 bytes adds the lanes 1, 2, then 4 places before; with all lanes 1,
    // lane i ends as i + 1.
    u = _mm_add_epi16(u, _mm_slli_si128(u, 2));
    u = _mm_add_epi16(u, _mm_slli_si128(u, 4));
    return _mm_add_epi16(u, _mm_slli_si128(u, 8));
  }

  SSE2_LANE V BroadcastLast16(V u) {
    // Lane 7 fills lanes 4-7, then the high 64 bits fill both halves, so all eight lanes hold lane
    // 7.
    V top = _mm_shufflehi_epi16(u, 0xFF);
    return _mm_unpackhi_epi64(top, top);
  }

  SSE2_LANE uint32_t Sum32(V x) {
    // Swapping the 64-bit halves, then neighbouring 32-bit lanes, leaves the total of all four in
    // each lane.
    x = _mm_add_epi32(x, _mm_shuffle_epi32(x, 0x4E));
    x = _mm_add_epi32(x, _mm_shuffle_epi32(x, 0xB1));
    return static_cast<uint32_t>(_mm_cvtsi128_si32(x));
  }

  SSE2_LANE void Store(uint8_t out[16], V x) { _mm_storeu_si128(reinterpret_cast<V*>(out), x); }
  // One vector has no second half to fold in.
  SSE2_LANE void StoreSum16(uint8_t out[16], V x) { Store(out, x); }
  SSE2_LANE void StoreXor(uint8_t out[16], V x) { Store(out, x); }
};

}  // namespace

void AddToChecksumSse2(PackageChecksum* state, const void* bytes, uint32_t length) {
  const uint8_t* p = static_cast<const uint8_t*>(bytes);
  const uint32_t kChunk = checksum_lanes::kChunk;
  uint32_t chunks = length / kChunk;
  // For 300 bytes: two chunks, 256 bytes, go through the vector code and 44 through the plain
  // loop.
  if (chunks != 0) checksum_lanes::AddChunks<Sse2Lanes>(state, p, chunks);
  AddToChecksumReference(state, p + chunks * kChunk, length - chunks * kChunk);
}

#else  // no SSE2: the plain loop

void AddToChecksumSse2(PackageChecksum* state, const void* bytes, uint32_t length) {
  AddToChecksumReference(state, bytes, length);
}

#endif
