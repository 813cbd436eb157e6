/*
 * Computes SHA-256 incrementally: Add gathers input into 64-byte blocks and passes each full one
 * to Block, which mixes it into the eight-word state; FinishHex pads, appends the bit length and
 * renders the state as hex. FinishHex feeds its padding through Add, so the hasher holds the
 * padded state afterwards. Sha256OfDescriptor runs a whole file through one hasher in 1 MiB reads.
 */
#include "sha256.h"


#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "printing.h"
#include "tools/platform/host.h"

namespace {

const uint32_t kRoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

uint32_t Rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

}  // namespace

Sha256::Sha256()
    : state_{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19} {}

void Sha256::Block(const uint8_t* block) {
  uint32_t w[64];
  for (int i = 0; i < 16; ++i) {
    // Each block word is read big-endian: the first byte of four is the highest.
    w[i] = static_cast<uint32_t>(block[4 * i]) << 24 | static_cast<uint32_t>(block[4 * i + 1]) << 16 |
           static_cast<uint32_t>(block[4 * i + 2]) << 8 | block[4 * i + 3];
  }
  for (int i = 16; i < 64; ++i) {
    uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
    uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
  uint32_t e = state_[4], f = state_[5], g = state_[6], h = state_[7];
  for (int i = 0; i < 64; ++i) {
    uint32_t t1 = h + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) + kRoundConstants[i] + w[i];
    uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  // The block's result is added into the state, not stored, so each block builds on all before it.
  state_[0] += a;
  state_[1] += b;
  state_[2] += c;
  state_[3] += d;
  state_[4] += e;
  state_[5] += f;
  state_[6] += g;
  state_[7] += h;
}

void Sha256::Add(const void* data, size_t length) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  totalLength_ += length;
  // Bytes left from an earlier call are topped up to a full block first; if this input cannot fill
  // it, they stay pending.
  if (pendingLength_ > 0) {
    size_t take = std::min(length, sizeof pending_ - pendingLength_);
    std::memcpy(pending_ + pendingLength_, p, take);
    pendingLength_ += take;
    p += take;
    length -= take;
    if (pendingLength_ < sizeof pending_) return;
    Block(pending_);
    pendingLength_ = 0;
  }
  // Example: 10 pending plus 100 new takes 54 to finish one block, then 46 remain, too few for a
  // block, and become pending.
  for (; length >= 64; p += 64, length -= 64) Block(p);
  std::memcpy(pending_, p, length);
  pendingLength_ = length;
}

std::string Sha256::FinishHex() {
  // Taken before padding, because Add counts the padding and length bytes into totalLength_ too.
  uint64_t bits = totalLength_ * 8;
  uint8_t padding[72] = {0x80};
  // Pads so the 8 length bytes end a block: 10 pending get 46 bytes to reach 56; 60 pending get 60
  // to reach 120, one block further. At most 64 are needed, within the array.
  size_t padLength = (pendingLength_ < 56 ? 56 : 120) - pendingLength_;
  Add(padding, padLength);
  uint8_t length[8];
  for (int i = 0; i < 8; ++i) length[i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
  Add(length, sizeof length);
  uint8_t digest[32];
  for (int i = 0; i < 32; ++i) digest[i] = static_cast<uint8_t>(state_[i / 4] >> (24 - 8 * (i % 4)));
  return HexOf(digest, sizeof digest);
}

std::string Sha256OfDescriptor(int fd) {
  Sha256 hash;
  std::vector<char> buffer(1 << 20);
  // Positions start at 0 and advance by each read's count; a zero-byte read ends the file.
  for (uint64_t position = 0;;) {
    ssize_t got = host::ReadAt(fd, buffer.data(), buffer.size(), position);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw std::runtime_error(std::string("cannot read the file for its SHA-256: ") + std::strerror(errno));
    if (got == 0) break;
    hash.Add(buffer.data(), static_cast<size_t>(got));
    position += static_cast<uint64_t>(got);
  }
  return hash.FinishHex();
}
