// The browser build's cryptography on mbed TLS's crypto library: the same bytes as the desktop's
// libcrypto (Base64 is the app's own either way) at a fraction of its size in wasm.
#include <mbedtls/cipher.h>
#include <mbedtls/md.h>
#include <mbedtls/pkcs5.h>
#include <mbedtls/platform_util.h>

#include <array>
#include <climits>

#include "platform/io/crypto.h"
#include "platform/core/log.h"

namespace platform::crypto {
namespace {

constexpr std::size_t kKeySize = 32;
constexpr std::size_t kBlockSize = 16;

// Maps a Base64 character to its 6-bit value, or -1 for anything outside the standard alphabet.
constexpr std::array<std::int8_t, 256> makeDecodeTable() {
  std::array<std::int8_t, 256> table{};
  for (auto& v : table) v = -1;
  constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
  return table;
}
constexpr auto kDecodeTable = makeDecodeTable();

bool checkKeyAndIv(const Bytes& key, const Bytes& iv, const char* operation) {
  if (key.size() == kKeySize && iv.size() == kBlockSize) return true;
  log::error(std::string("crypto: ") + operation + " needs a 32-byte key and a 16-byte IV, got " +
             std::to_string(key.size()) + " and " + std::to_string(iv.size()) + " bytes");
  return false;
}

// Runs one AES-256-CBC pass with PKCS#7 padding. False on any failure; a failed decryption means
// the padding was wrong.
bool runCipher(bool encrypt, const Bytes& key, const Bytes& iv, const Bytes& in, Bytes& out) {
  mbedtls_cipher_context_t ctx;
  mbedtls_cipher_init(&ctx);
  bool ok = false;
  const mbedtls_cipher_info_t* info = mbedtls_cipher_info_from_type(MBEDTLS_CIPHER_AES_256_CBC);
  if (info && mbedtls_cipher_setup(&ctx, info) == 0 &&
      mbedtls_cipher_setkey(&ctx, key.data(), int(kKeySize * 8), encrypt ? MBEDTLS_ENCRYPT : MBEDTLS_DECRYPT) == 0 &&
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

}  // namespace

std::string base64Encode(const Bytes& data) {
  static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  text.reserve((data.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= data.size(); i += 3) {
    std::uint32_t v = (std::uint32_t(data[i]) << 16) | (std::uint32_t(data[i + 1]) << 8) | data[i + 2];
    for (int s = 18; s >= 0; s -= 6) text.push_back(alphabet[(v >> s) & 63]);
  }
  if (std::size_t left = data.size() - i; left > 0) {
    std::uint32_t v = std::uint32_t(data[i]) << 16;
    if (left == 2) v |= std::uint32_t(data[i + 1]) << 8;
    text.push_back(alphabet[(v >> 18) & 63]);
    text.push_back(alphabet[(v >> 12) & 63]);
    text.push_back(left == 2 ? alphabet[(v >> 6) & 63] : '=');
    text.push_back('=');
  }
  return text;
}

std::optional<Bytes> base64Decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::size_t padding = 0;
  if (!text.empty() && text.back() == '=') {
    padding = (text[text.size() - 2] == '=') ? 2 : 1;
  }
  Bytes out;
  out.reserve(text.size() / 4 * 3);
  const std::size_t dataChars = text.size() - padding;
  std::uint32_t accumulator = 0;
  int bits = 0;
  for (std::size_t i = 0; i < dataChars; ++i) {
    std::int8_t v = kDecodeTable[static_cast<unsigned char>(text[i])];
    if (v < 0) return std::nullopt;  // also rejects an '=' before the final padding
    accumulator = (accumulator << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>((accumulator >> bits) & 0xFF));
    }
  }
  // Whatever bits are left over belong to no byte; a canonical encoder leaves them zero.
  if (bits > 0 && (accumulator & ((1u << bits) - 1)) != 0) return std::nullopt;
  return out;
}

Bytes pbkdf2HmacSha1(std::string_view password, const Bytes& salt, int iterations, std::size_t length) {
  if (iterations < 1) {
    log::error("crypto: PBKDF2 needs at least one iteration, got " + std::to_string(iterations));
    return {};
  }
  if (length == 0) return {};
  if (length > static_cast<std::size_t>(INT_MAX) || password.size() > static_cast<std::size_t>(INT_MAX) ||
      salt.size() > static_cast<std::size_t>(INT_MAX)) {
    log::error("crypto: PBKDF2 input or output is too large");
    return {};
  }
  Bytes out(length);
  static const unsigned char kEmpty = 0;
  mbedtls_md_context_t md;
  mbedtls_md_init(&md);
  const mbedtls_md_info_t* info = mbedtls_md_info_from_type(MBEDTLS_MD_SHA1);
  bool ok = info && mbedtls_md_setup(&md, info, 1) == 0 &&
            mbedtls_pkcs5_pbkdf2_hmac(&md, reinterpret_cast<const unsigned char*>(password.empty() ? "" : password.data()),
                                      password.size(), salt.empty() ? &kEmpty : salt.data(), salt.size(),
                                      static_cast<unsigned>(iterations), static_cast<std::uint32_t>(length),
                                      out.data()) == 0;
  mbedtls_md_free(&md);
  if (!ok) {
    log::error("crypto: PBKDF2-HMAC-SHA1 failed");
    mbedtls_platform_zeroize(out.data(), out.size());
    return {};
  }
  return out;
}

Bytes aes256CbcEncrypt(const Bytes& key32, const Bytes& iv16, const Bytes& plain) {
  if (!checkKeyAndIv(key32, iv16, "AES-256-CBC encryption")) return {};
  Bytes out;
  if (!runCipher(true, key32, iv16, plain, out)) {
    log::error("crypto: AES-256-CBC encryption failed");
    return {};
  }
  return out;
}

std::optional<Bytes> aes256CbcDecrypt(const Bytes& key32, const Bytes& iv16, const Bytes& cipher) {
  if (!checkKeyAndIv(key32, iv16, "AES-256-CBC decryption")) return std::nullopt;
  if (cipher.empty() || cipher.size() % kBlockSize != 0) return std::nullopt;
  Bytes out;
  if (!runCipher(false, key32, iv16, cipher, out)) {
    // Do not leave partly decrypted data lying around in freed memory.
    if (!out.empty()) mbedtls_platform_zeroize(out.data(), out.size());
    return std::nullopt;
  }
  return out;
}

}  // namespace platform::crypto
