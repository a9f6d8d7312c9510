// The cryptography's library calls on mbed TLS's crypto library (the browser build): the same bytes
// as the desktop's libcrypto at a fraction of its size in wasm.
#include <mbedtls/cipher.h>
#include <mbedtls/md.h>
#include <mbedtls/pkcs5.h>
#include <mbedtls/platform_util.h>

#include <cstdint>

#include "platform/io/crypto_library.h"

namespace platform::crypto::library {

bool aes256Cbc(bool encrypt, const Bytes& key, const Bytes& iv, const Bytes& in, Bytes& out) {
  constexpr std::size_t kBlockSize = 16;
  mbedtls_cipher_context_t ctx;
  mbedtls_cipher_init(&ctx);
  bool ok = false;
  const mbedtls_cipher_info_t* info = mbedtls_cipher_info_from_type(MBEDTLS_CIPHER_AES_256_CBC);
  if (info && mbedtls_cipher_setup(&ctx, info) == 0 &&
      mbedtls_cipher_setkey(&ctx, key.data(), int(key.size() * 8), encrypt ? MBEDTLS_ENCRYPT : MBEDTLS_DECRYPT) == 0 &&
      mbedtls_cipher_set_padding_mode(&ctx, MBEDTLS_PADDING_PKCS7) == 0) {
    out.assign(in.size() + kBlockSize, 0);
    std::size_t written = 0;
    static const unsigned char kNone = 0;
    if (mbedtls_cipher_crypt(&ctx, iv.data(), iv.size(), in.empty() ? &kNone : in.data(), in.size(), out.data(),
                             &written) == 0) {
      out.resize(written);
      ok = true;
    }
  }
  mbedtls_cipher_free(&ctx);
  return ok;
}

bool pbkdf2HmacSha1(std::string_view password, const Bytes& salt, int iterations, Bytes& out) {
  static const unsigned char kEmpty = 0;
  mbedtls_md_context_t md;
  mbedtls_md_init(&md);
  const mbedtls_md_info_t* info = mbedtls_md_info_from_type(MBEDTLS_MD_SHA1);
  bool ok = info && mbedtls_md_setup(&md, info, 1) == 0 &&
            mbedtls_pkcs5_pbkdf2_hmac(&md, reinterpret_cast<const unsigned char*>(password.empty() ? "" : password.data()),
                                      password.size(), salt.empty() ? &kEmpty : salt.data(), salt.size(),
                                      static_cast<unsigned>(iterations), static_cast<std::uint32_t>(out.size()),
                                      out.data()) == 0;
  mbedtls_md_free(&md);
  return ok;
}

void wipe(Bytes& bytes) {
  if (!bytes.empty()) mbedtls_platform_zeroize(bytes.data(), bytes.size());
}

}  // namespace platform::crypto::library
