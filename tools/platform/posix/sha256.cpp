// SHA-256 over OpenSSL's EVP interface, which picks the processor's SHA
// extensions or its vector units at run time.
#include <openssl/evp.h>

#include <stdexcept>

#include "tools/messages/messages.h"
#include "tools/platform/host.h"

namespace host {

// Owns the EVP context; each Sha256 owns one State, freed by the destructor.
struct Sha256::State {
  EVP_MD_CTX* context;
};

Sha256::Sha256() : state_(new State{EVP_MD_CTX_new()}) {
  // The destructor does not run when a constructor throws, so the context and State are freed here
  // before throwing.
  if (state_->context == nullptr || EVP_DigestInit_ex(state_->context, EVP_sha256(), nullptr) != 1) {
    EVP_MD_CTX_free(state_->context);
    delete state_;
    throw std::runtime_error(Tr("SHA-256 is not available from libcrypto"));
  }
}

Sha256::~Sha256() {
  EVP_MD_CTX_free(state_->context);
  delete state_;
}

void Sha256::Add(const void* data, size_t length) {
  if (EVP_DigestUpdate(state_->context, data, length) != 1) throw std::runtime_error(Tr("SHA-256 failed in libcrypto"));
}

std::vector<uint8_t> Sha256::Finish() {
  // The buffer is sized for any digest and trimmed to the length EVP reports, which is 32 for
  // SHA-256.
  std::vector<uint8_t> digest(EVP_MAX_MD_SIZE);
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(state_->context, digest.data(), &length) != 1) {
    throw std::runtime_error(Tr("SHA-256 failed in libcrypto"));
  }
  digest.resize(length);
  return digest;
}

}  // namespace host
