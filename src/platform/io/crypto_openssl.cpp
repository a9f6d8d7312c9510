// The cryptography's library calls on OpenSSL's libcrypto (the desktop build).
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <memory>

#include "platform/io/crypto_library.h"

namespace platform::crypto::library {
namespace {

struct CipherCtxDeleter {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxDeleter>;

// The AES block size in bytes, which is also the most that PKCS#7 padding can add.
constexpr int kBlockSize = 16;

}  // namespace

bool aes256Cbc(bool encrypt, const Bytes& key, const Bytes& iv, const Bytes& in, Bytes& out) {
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return false;
  if (EVP_CipherInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, key.data(), iv.data(), encrypt ? 1 : 0) != 1) {
    return false;
  }
  // One spare block covers the padding: 20 bytes of plain text get a 36-byte buffer, of which 32
  // are used.
  out.assign(in.size() + kBlockSize, 0);
  int written = 0;
  // Empty input skips the update and leaves written at 0; when encrypting, the final call then
  // produces one block of pure padding.
  if (!in.empty() &&
      EVP_CipherUpdate(ctx.get(), out.data(), &written, in.data(), static_cast<int>(in.size())) != 1) {
    return false;
  }
  int tail = 0;
  // When decrypting, the padding is checked here, after earlier blocks may already be in out. The
  // caller must therefore discard out on false.
  if (EVP_CipherFinal_ex(ctx.get(), out.data() + written, &tail) != 1) return false;
  out.resize(static_cast<std::size_t>(written) + static_cast<std::size_t>(tail));
  return true;
}

bool pbkdf2HmacSha1(std::string_view password, const Bytes& salt, int iterations, Bytes& out) {
  // OpenSSL accepts a null salt pointer only with length 0; give it a valid one either way.
  static const unsigned char kEmpty = 0;
  return PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.empty() ? &kEmpty : salt.data(),
                           static_cast<int>(salt.size()), iterations, EVP_sha1(), static_cast<int>(out.size()),
                           out.data()) == 1;
}

void wipe(Bytes& bytes) {
  // OPENSSL_cleanse is used because a plain memset before a release may be optimised away.
  if (!bytes.empty()) OPENSSL_cleanse(bytes.data(), bytes.size());
}

}  // namespace platform::crypto::library
