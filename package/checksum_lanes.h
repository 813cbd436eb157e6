// The checksum over vector lanes, exact to the plain loop. One template
// serves every lane width; package/checksum_sse2.cpp and checksum_avx2.cpp
// give it the lanes' operations.
//
// The plain loop waits on its multiply-add chain for every byte. Here the
// bytes are taken as 16-bit pairs (a, b) with pair value p = 233a + b, so one
// pair advances rolling as R' = 233^2 R + p, and each part gets its own form:
//
// rolling    a polynomial in 233 over the pairs. Per 128-byte chunk the sum of
//            p times 233^(2k) (k = pairs still to come) is taken with pmaddwd,
//            which multiplies signed words: p is biased by -32768 (the bias
//            comes back as one constant) and each 32-bit weight is split into
//            a signed low word and a high word whose products only matter
//            modulo 2^16. Then R = R * 233^128 + that sum.
// low byte r of rolling, after every byte, for rollingSum and rollingXor:
//            modulo 256 the pair step is r' = 17 r + p, and 17 has order 16.
//            Scaled by 17^-(g+1) (g = pair index, so the scale repeats every
//            16 pairs) the recurrence becomes a plain prefix sum, done in
//            three shift-add steps per 8 pairs plus the carry of the pairs
//            before. Unscaled, it gives r after each odd byte; r after the
//            even byte before it is (r - b) * 233^-1, and 233 * 89 = 1 mod 256.
//            Lanes are 16 bits wide and only their low bytes are used.
// byteSum    summing r_k = 233 r_(k-1) + c_k over the bytes gives
//            byteSum = 233 (r_end - r_start) - 232 rollingSum, modulo 256.
// byteXor    the XOR of the byte vectors.
//
// Whole 128-byte chunks go through the vector code; the rest, and any input
// shorter than a chunk, through the plain loop.
//
// The file that includes this header first defines CHECKSUM_LANES_TARGET: the
// target attribute of its lanes (empty for the baseline), which every step
// here must carry so that the compiler may inline the lanes' instructions.
#pragma once

#include <immintrin.h>
#include <stdint.h>

#include "package/checksum.h"

namespace checksum_lanes {

const uint32_t kChunk = 128;
const uint32_t kChunkPairs = kChunk / 2;
const uint32_t kScaleCycle = 16;
const uint32_t kCycleBytes = kScaleCycle * 2;
// Far enough ahead to cover memory latency on buffers larger than the cache.
const uint32_t kPrefetchAhead = 4096;

constexpr uint32_t Power(uint32_t base, uint32_t exponent) {
  uint32_t result = 1;
  for (uint32_t i = 0; i < exponent; ++i) result *= base;
  return result;
}

struct Tables {
  int16_t rollLow[kChunkPairs];    // low word of 233^(2k), as signed
  int16_t rollHigh[kChunkPairs];   // the rest of 233^(2k), over 2^16
  int16_t scale[kScaleCycle];      // 17^-(g+1) mod 256
  int16_t unscale[kScaleCycle];    // 17^(g+1) mod 256
  uint32_t rollBias;               // 32768 times the sum of the weights
};

constexpr Tables MakeTables() {
  Tables t{};
  uint32_t weightSum = 0;
  for (uint32_t j = 0; j < kChunkPairs; ++j) {
    uint32_t weight = Power(233, 2 * (kChunkPairs - 1 - j));
    int16_t low = static_cast<int16_t>(weight & 0xFFFF);
    t.rollLow[j] = low;
    t.rollHigh[j] = static_cast<int16_t>((weight - static_cast<uint32_t>(low)) >> 16);
    weightSum += weight;
  }
  t.rollBias = weightSum * 32768u;
  for (uint32_t g = 0; g < kScaleCycle; ++g) {
    t.scale[g] = static_cast<int16_t>(Power(241, g + 1) & 0xFF);  // 17 * 241 = 1 mod 256
    t.unscale[g] = static_cast<int16_t>(Power(17, g + 1) & 0xFF);
  }
  return t;
}

// One copy in the program, whichever files include this.
alignas(32) inline constexpr Tables kTables = MakeTables();
const uint32_t kChunkPower = Power(233, kChunk);
const short kInverse233 = 89;

static_assert(static_cast<uint8_t>(17 * 241) == 1, "scale inverts unscale");
static_assert(static_cast<uint8_t>(233 * 89) == 1, "inverse of 233 mod 256");
static_assert(Power(233, 2) % 256 == 17, "pair multiplier mod 256");
static_assert(Power(17, kScaleCycle) % 256 == 1, "scales repeat every 16 pairs");

// byteSum, and the lane sums folded into the state.
inline void Finish(PackageChecksum* state, uint32_t rolling, const uint8_t sums[16],
                   const uint8_t xors[16], const uint8_t bytes[16]) {
  uint8_t rollingSum = 0;
  uint8_t rollingXor = 0;
  uint8_t byteXor = 0;
  for (int i = 0; i < 16; i += 2) {
    rollingSum = static_cast<uint8_t>(rollingSum + sums[i]);
    rollingXor = static_cast<uint8_t>(rollingXor ^ xors[i]);
  }
  for (int i = 0; i < 16; ++i) byteXor = static_cast<uint8_t>(byteXor ^ bytes[i]);
  uint32_t byteSum = 233u * (rolling - state->rolling) - 232u * rollingSum;
  state->rolling = rolling;
  state->rollingSum = static_cast<uint8_t>(state->rollingSum + rollingSum);
  state->rollingXor = static_cast<uint8_t>(state->rollingXor ^ rollingXor);
  state->byteSum = static_cast<uint8_t>(state->byteSum + byteSum);
  state->byteXor = static_cast<uint8_t>(state->byteXor ^ byteXor);
}

// Each file's steps are its own: they carry its target attribute.
namespace {

// The running sums over the chunks. Few enough to stay in the eight vector
// registers of a 32-bit build.
template <class Lanes>
struct LaneSums {
  typename Lanes::V carry;  // prefix sum (scaled low bytes) of all pairs so far, every lane
  typename Lanes::V rollSum, rollXor, byteXor;
  typename Lanes::V roll;   // this chunk's rolling sum, in 32-bit parts
};

// rolling: adds p * 233^(2k) for the pairs from pairIndex on.
template <class Lanes>
CHECKSUM_LANES_TARGET inline __attribute__((always_inline)) typename Lanes::V AddToRolling(
    typename Lanes::V roll, typename Lanes::V pair, uint32_t pairIndex) {
  typename Lanes::V biased = Lanes::Xor(pair, Lanes::Set16(-32768));
  typename Lanes::V low = Lanes::MultiplyAdd(biased, Lanes::Table(kTables.rollLow + pairIndex));
  typename Lanes::V high = Lanes::MultiplyAdd(biased, Lanes::Table(kTables.rollHigh + pairIndex));
  return Lanes::Add32(roll, Lanes::Add32(low, Lanes::Shift32Left16(high)));
}

// Low byte r: the scaled prefix sum of the pairs, unscaled to r after each
// odd byte and taken back one byte to r after each even one.
template <class Lanes>
CHECKSUM_LANES_TARGET inline __attribute__((always_inline)) void AddLowBytes(
    LaneSums<Lanes>& s, typename Lanes::V pair, typename Lanes::V odd, uint32_t pairIndex) {
  typedef typename Lanes::V V;
  const int16_t* scale = kTables.scale + pairIndex % kScaleCycle;
  const int16_t* unscale = kTables.unscale + pairIndex % kScaleCycle;
  V u = Lanes::Add16(Lanes::PrefixSum16(Lanes::Multiply16(pair, Lanes::Table(scale))), s.carry);
  s.carry = Lanes::BroadcastLast16(u);
  V afterOdd = Lanes::Multiply16(u, Lanes::Table(unscale));
  V afterEven = Lanes::Multiply16(Lanes::Sub16(afterOdd, odd), Lanes::Set16(kInverse233));
  s.rollSum = Lanes::Add16(s.rollSum, Lanes::Add16(afterOdd, afterEven));
  s.rollXor = Lanes::Xor(s.rollXor, Lanes::Xor(afterOdd, afterEven));
}

// One vector of bytes, the pairs from pairIndex on.
template <class Lanes>
CHECKSUM_LANES_TARGET inline __attribute__((always_inline)) void AddPairs(LaneSums<Lanes>& s,
                                                                          const uint8_t* at,
                                                                          uint32_t pairIndex) {
  typedef typename Lanes::V V;
  V bytes = Lanes::Load(at);
  // Pair values p = 233a + b, a the even byte and b the odd one.
  V odd = Lanes::Shift16Right8(bytes);
  V even = Lanes::And(bytes, Lanes::Set16(0xFF));
  V pair = Lanes::Add16(Lanes::Multiply16(even, Lanes::Set16(233)), odd);
  AddLowBytes<Lanes>(s, pair, odd, pairIndex);
  s.roll = AddToRolling<Lanes>(s.roll, pair, pairIndex);
  s.byteXor = Lanes::Xor(s.byteXor, bytes);
}

// Folds the whole chunks of bytes into state.
template <class Lanes>
CHECKSUM_LANES_TARGET void AddChunks(PackageChecksum* state, const uint8_t* p, uint32_t chunks) {
  uint32_t rolling = state->rolling;
  LaneSums<Lanes> s;
  s.carry = Lanes::Set16(static_cast<short>(rolling & 0xFF));
  s.rollSum = s.rollXor = s.byteXor = Lanes::Zero();
  for (uint32_t c = 0; c < chunks; ++c, p += kChunk) {
    _mm_prefetch(reinterpret_cast<const char*>(p) + kPrefetchAhead, _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(p) + kPrefetchAhead + 64, _MM_HINT_T0);
    s.roll = Lanes::Zero();
    for (uint32_t cycle = 0; cycle < kChunk; cycle += kCycleBytes) {
      // Unrolled, so that each vector's scales are a constant.
#pragma GCC unroll 2
      for (uint32_t b = cycle; b < cycle + kCycleBytes; b += Lanes::kBytes) {
        AddPairs<Lanes>(s, p + b, b / 2);
      }
    }
    rolling = rolling * kChunkPower + Lanes::Sum32(s.roll) + kTables.rollBias;
  }
  uint8_t sums[16], xors[16], bytes[16];
  Lanes::StoreSum16(sums, s.rollSum);
  Lanes::StoreXor(xors, s.rollXor);
  Lanes::StoreXor(bytes, s.byteXor);
  Finish(state, rolling, sums, xors, bytes);
}

}  // namespace
}  // namespace checksum_lanes
