// SHA-256 over CNG (bcrypt.dll), part of every supported Windows, which uses
// the processor's SHA instructions where it has them.
#include <windows.h>
#include <bcrypt.h>

#include <stdexcept>

#include "tools/messages/messages.h"
#include "tools/platform/host.h"

namespace host {

namespace {

const ULONG kDigestSize = 32;

void Check(NTSTATUS status, const char* what) {
  if (!BCRYPT_SUCCESS(status)) throw std::runtime_error(Say("SHA-256 failed in CNG: {1}", Tr(what)));
}

}  // namespace

struct Sha256::State {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
  ~State() {
    if (hash != nullptr) BCryptDestroyHash(hash);
    if (algorithm != nullptr) BCryptCloseAlgorithmProvider(algorithm, 0);
  }
};

Sha256::Sha256() : state_(new State) {
  try {
    Check(BCryptOpenAlgorithmProvider(&state_->algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0), N_("no provider"));
    // No object buffer of our own: CNG allocates it (Windows 7 and later).
    Check(BCryptCreateHash(state_->algorithm, &state_->hash, nullptr, 0, nullptr, 0, 0), N_("no hash object"));
  } catch (...) {
    delete state_;
    throw;
  }
}

Sha256::~Sha256() { delete state_; }

void Sha256::Add(const void* data, size_t length) {
  const UCHAR* bytes = static_cast<const UCHAR*>(data);
  // BCryptHashData takes a 32-bit length.
  while (length > 0) {
    ULONG piece = length > 0x40000000 ? 0x40000000 : static_cast<ULONG>(length);
    Check(BCryptHashData(state_->hash, const_cast<UCHAR*>(bytes), piece, 0), N_("hashing"));
    bytes += piece;
    length -= piece;
  }
}

std::vector<uint8_t> Sha256::Finish() {
  std::vector<uint8_t> digest(kDigestSize);
  Check(BCryptFinishHash(state_->hash, digest.data(), kDigestSize, 0), N_("finishing"));
  return digest;
}

}  // namespace host
