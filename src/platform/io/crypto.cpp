#include "platform/io/crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <climits>
#include <memory>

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

struct CipherCtxDeleter {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxDeleter>;

bool checkKeyAndIv(const Bytes& key, const Bytes& iv, const char* operation) {
  if (key.size() == kKeySize && iv.size() == kBlockSize) return true;
  log::error(std::string("crypto: ") + operation + " needs a 32-byte key and a 16-byte IV, got " +
             std::to_string(key.size()) + " and " + std::to_string(iv.size()) + " bytes");
  return false;
}

// Runs one AES-256-CBC pass. Returns false on any libcrypto failure; a failed decryption
// final step means the padding was wrong.
bool runCipher(bool encrypt, const Bytes& key, const Bytes& iv, const Bytes& in, Bytes& out) {
  if (in.size() > static_cast<std::size_t>(INT_MAX) - kBlockSize) return false;
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return false;
  if (EVP_CipherInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, key.data(), iv.data(), encrypt ? 1 : 0) != 1) {
    return false;
  }
  out.assign(in.size() + kBlockSize, 0);
  int written = 0;
  if (!in.empty() &&
      EVP_CipherUpdate(ctx.get(), out.data(), &written, in.data(), static_cast<int>(in.size())) != 1) {
    return false;
  }
  int tail = 0;
  if (EVP_CipherFinal_ex(ctx.get(), out.data() + written, &tail) != 1) return false;
  out.resize(static_cast<std::size_t>(written) + static_cast<std::size_t>(tail));
  return true;
}

}  // namespace

std::string base64Encode(const Bytes& data) {
  if (data.empty()) return {};
  // EVP_EncodeBlock takes an int length; encode in chunks of a multiple of 3 bytes so that
  // concatenating the pieces gives the same text as one pass.
  constexpr std::size_t kChunk = 3 * 1024 * 1024;
  std::string text;
  text.reserve((data.size() + 2) / 3 * 4);
  std::string piece;
  for (std::size_t offset = 0; offset < data.size(); offset += kChunk) {
    std::size_t n = std::min(kChunk, data.size() - offset);
    piece.resize((n + 2) / 3 * 4 + 1);
    int len = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(piece.data()), data.data() + offset,
                              static_cast<int>(n));
    text.append(piece.data(), static_cast<std::size_t>(len));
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
  // OpenSSL accepts a null salt pointer only with length 0; give it a valid one either way.
  static const unsigned char kEmpty = 0;
  if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                        salt.empty() ? &kEmpty : salt.data(), static_cast<int>(salt.size()), iterations,
                        EVP_sha1(), static_cast<int>(length), out.data()) != 1) {
    log::error("crypto: PBKDF2-HMAC-SHA1 failed");
    OPENSSL_cleanse(out.data(), out.size());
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
    if (!out.empty()) OPENSSL_cleanse(out.data(), out.size());
    return std::nullopt;
  }
  return out;
}

}  // namespace platform::crypto
