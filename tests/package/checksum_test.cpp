/*
 * Checks the package checksum. A table of hand-worked values pins the scalar reference, and then
 * each fast path (the dispatcher, SSE2 and AVX2) must leave the same state as the reference across
 * many lengths, alignments, fills, sizes and splits. States are compared as their raw bytes
 * through DigestOf, starting either from all zeros or from a mid-stream state with every field
 * set. Each path runs as one value of a parameterized suite, and the AVX2 one skips itself on
 * machines without that instruction set.
 */
#include <gtest/gtest.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "package/checksum.h"
#include "package/checksum_internal.h"
#include "platform/cpu.h"

namespace {

using Digest = std::vector<uint8_t>;

// Compares the whole struct byte for byte. The worked example expects rolling as four
// little-endian bytes (0x50B406 as 06 B4 50 00), followed by the four 8-bit fields.
Digest DigestOf(const PackageChecksum& state) {
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&state);
  return Digest(bytes, bytes + sizeof state);
}

PackageChecksum ZeroState() {
  PackageChecksum state;
  memset(&state, 0, sizeof state);
  return state;
}

// A start state with every field nonzero, so that the carry from earlier
// bytes takes part.
PackageChecksum MidStreamState() {
  PackageChecksum state;
  state.rolling = 0x9E3779B9u;
  state.rollingSum = 0x5A;
  state.rollingXor = 0xC3;
  state.byteSum = 0x7E;
  state.byteXor = 0x81;
  return state;
}

// A fixed seed makes failures repeatable, and each byte keeps the low 8 bits of a 32-bit draw.
std::vector<uint8_t> RandomBytes(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes(size);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
  return bytes;
}

TEST(ChecksumReference, WorkedExampleStepByStep) {
  struct Row {
    const char* input;
    uint32_t rolling;
    uint8_t rollingSum, rollingXor, byteSum, byteXor;
  };
  // Each row starts from zero, not from the previous row. byteSum and byteXor follow from the
  // input alone: for "abc", 0x61+0x62+0x63 = 0x126, kept as 0x26, and 0x61^0x62^0x63 = 0x60.
  const Row rows[] = {
      {"a", 0x61, 0x61, 0x61, 0x61, 0x61},
      {"ab", 0x58AB, 0x0C, 0xCA, 0xC3, 0x03},
      {"abc", 0x50B406, 0x12, 0xCC, 0x26, 0x60},
  };
  for (const Row& row : rows) {
    PackageChecksum state = ZeroState();
    AddToChecksumReference(&state, row.input, static_cast<uint32_t>(strlen(row.input)));
    EXPECT_EQ(row.rolling, state.rolling) << row.input;
    EXPECT_EQ(row.rollingSum, state.rollingSum) << row.input;
    EXPECT_EQ(row.rollingXor, state.rollingXor) << row.input;
    EXPECT_EQ(row.byteSum, state.byteSum) << row.input;
    EXPECT_EQ(row.byteXor, state.byteXor) << row.input;
  }
}

typedef void (*ChecksumFunction)(PackageChecksum*, const void*, uint32_t);

struct ChecksumPath {
  const char* name;
  ChecksumFunction add;
  bool needsAvx2;
};

void PrintTo(const ChecksumPath& path, std::ostream* out) { *out << path.name; }

const ChecksumPath kPaths[] = {
    {"Dispatch", AddToChecksum, false},
    {"Sse2", AddToChecksumSse2, false},
    {"Avx2", AddToChecksumAvx2, true},
};

class ChecksumPathTest : public ::testing::TestWithParam<ChecksumPath> {
 protected:
  void SetUp() override {
    // Only the path marked needsAvx2 is skipped, and only when CpuHasAvx2 reports no AVX2.
    if (GetParam().needsAvx2 && !CpuHasAvx2()) GTEST_SKIP() << "no AVX2 on this machine";
  }

  // Takes the state by value, so each call starts from the caller's state without changing it.
  Digest Fast(PackageChecksum state, const uint8_t* bytes, uint32_t length) {
    GetParam().add(&state, bytes, length);
    return DigestOf(state);
  }

  static Digest Reference(PackageChecksum state, const uint8_t* bytes, uint32_t length) {
    AddToChecksumReference(&state, bytes, length);
    return DigestOf(state);
  }
};

TEST_P(ChecksumPathTest, WorkedExampleDigest) {
  const uint8_t abc[] = {0x61, 0x62, 0x63};
  EXPECT_EQ((Digest{0x06, 0xB4, 0x50, 0x00, 0x12, 0xCC, 0x26, 0x60}), Fast(ZeroState(), abc, 3));
}

TEST_P(ChecksumPathTest, EmptyInputLeavesStateUnchanged) {
  uint8_t unused = 0xAB;
  // Passes a real pointer with length 0; the state must not change at all, from either start.
  EXPECT_EQ(Digest(8, 0), Fast(ZeroState(), &unused, 0));
  EXPECT_EQ(DigestOf(MidStreamState()), Fast(MidStreamState(), &unused, 0));
}

// Every length up to eight vector chunks, at starts off any alignment, from
// the zero state and from a state carried in from earlier bytes.
TEST_P(ChecksumPathTest, MatchesReferenceAtEveryLength) {
  const uint32_t kMaxLength = 1024;
  // The offsets move the start away from the buffer's own alignment, and the 16 spare bytes cover
  // the largest reach, 13 + 1024 = 1037 of 1040. ASSERT stops at the first mismatch rather than
  // reporting thousands.
  const uint32_t offsets[] = {1, 3, 6, 13};
  std::vector<uint8_t> data = RandomBytes(kMaxLength + 16, 1);
  for (uint32_t offset : offsets) {
    for (uint32_t length = 0; length <= kMaxLength; ++length) {
      const uint8_t* at = data.data() + offset;
      ASSERT_EQ(Reference(ZeroState(), at, length), Fast(ZeroState(), at, length))
          << "length " << length << " offset " << offset;
      ASSERT_EQ(Reference(MidStreamState(), at, length), Fast(MidStreamState(), at, length))
          << "length " << length << " offset " << offset;
    }
  }
}

// Extreme byte values reach the ends of the pair value range, where the
// signed multiply-add is most likely to be off.
TEST_P(ChecksumPathTest, MatchesReferenceOnUniformAndPatternedData) {
  // The 77 extra bytes leave a tail after the whole chunks that is not a multiple of 16 or 32.
  const uint32_t kLength = 4096 + 77;
  struct Fill {
    const char* name;
    // Captureless lambdas convert to this plain function pointer.
    uint8_t (*byteAt)(uint32_t);
  };
  const Fill fills[] = {
      {"zeros", [](uint32_t) -> uint8_t { return 0x00; }},
      {"0xFF", [](uint32_t) -> uint8_t { return 0xFF; }},
      {"0x80", [](uint32_t) -> uint8_t { return 0x80; }},
      {"0xFF/0x00", [](uint32_t i) -> uint8_t { return (i & 1) ? 0x00 : 0xFF; }},
      {"0x00/0xFF", [](uint32_t i) -> uint8_t { return (i & 1) ? 0xFF : 0x00; }},
      {"counter", [](uint32_t i) -> uint8_t { return static_cast<uint8_t>(i); }},
  };
  for (const Fill& fill : fills) {
    std::vector<uint8_t> data(kLength);
    for (uint32_t i = 0; i < kLength; ++i) data[i] = fill.byteAt(i);
    EXPECT_EQ(Reference(ZeroState(), data.data(), kLength), Fast(ZeroState(), data.data(), kLength))
        << fill.name;
    EXPECT_EQ(Reference(MidStreamState(), data.data(), kLength),
              Fast(MidStreamState(), data.data(), kLength))
        << fill.name;
  }
}

// Long enough for every 16-bit lane sum to wrap many times.
TEST_P(ChecksumPathTest, MatchesReferenceOnALargeBuffer) {
  const uint32_t kLength = (1u << 20) + 45;
  std::vector<uint8_t> data = RandomBytes(kLength, 2);
  EXPECT_EQ(Reference(MidStreamState(), data.data(), kLength),
            Fast(MidStreamState(), data.data(), kLength));
}

TEST_P(ChecksumPathTest, TwoCallsEqualOneCallOverTheJoinedBlocks) {
  const uint32_t kLength = 700;
  std::vector<uint8_t> data = RandomBytes(kLength, 3);
  Digest whole = Reference(ZeroState(), data.data(), kLength);
  // Every split from 0 to 700 is tried, so an empty first or second call and every chunk boundary
  // are covered. The two calls use the path under test, while the whole uses the reference.
  for (uint32_t split = 0; split <= kLength; ++split) {
    PackageChecksum state = ZeroState();
    GetParam().add(&state, data.data(), split);
    GetParam().add(&state, data.data() + split, kLength - split);
    ASSERT_EQ(whole, DigestOf(state)) << "split at " << split;
  }
}

// Names each instance after its path, for example Paths/ChecksumPathTest.WorkedExampleDigest/Avx2,
// so the names must stay alphanumeric for gtest.
INSTANTIATE_TEST_SUITE_P(Paths, ChecksumPathTest, ::testing::ValuesIn(kPaths),
                         [](const ::testing::TestParamInfo<ChecksumPath>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
