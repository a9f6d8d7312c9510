/*
 * Checks sizes and formats around the cipher, key derivation, random and ECDSA calls of
 * crypto::library, and does Base64 itself. Callers' input is tested before it reaches the library,
 * and several results are tested again on the way out, so a failure comes back as an empty value,
 * nullopt or false. The URL-safe Base64 pair is built on the standard one, translating the two
 * differing characters and the padding.
 */
#include "platform/io/crypto.h"

#include <algorithm>
#include <array>
#include <climits>

#include "platform/base/log.h"
#include "platform/io/crypto_library.h"

namespace platform::crypto {
namespace {

constexpr std::size_t kKeySize = 32;
constexpr std::size_t kBlockSize = 16;

// Maps a Base64 character to its 6-bit value, or -1 for anything outside the standard alphabet.
constexpr std::array<std::int8_t, 256> makeDecodeTable() {
  // Entries start at -1 because 0 is a real value, that of 'A'.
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

bool runCipher(bool encrypt, const Bytes& key, const Bytes& iv, const Bytes& in, Bytes& out) {
  // The library takes sizes as int, and padding can add a whole block to the input, so the limit
  // leaves room for one.
  if (in.size() > static_cast<std::size_t>(INT_MAX) - kBlockSize) return false;
  return library::aes256Cbc(encrypt, key, iv, in, out);
}

}  // namespace

std::string base64Encode(const Bytes& data) {
  static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  // Each started group of three bytes becomes four characters: 4 bytes give (4 + 2) / 3 * 4 = 8.
  text.reserve((data.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= data.size(); i += 3) {
    std::uint32_t v = (std::uint32_t(data[i]) << 16) | (std::uint32_t(data[i + 1]) << 8) | data[i + 2];
    for (int s = 18; s >= 0; s -= 6) text.push_back(alphabet[(v >> s) & 63]);
  }
  // One or two bytes are left. The single byte 0x4D becomes v = 0x4D0000, whose top two groups are
  // 19 and 16, giving "TQ=="; with two bytes the third character carries data too.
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
    // The length is a nonzero multiple of 4 here, so the second-to-last character exists.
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
    // Old bits shifted off the top of the accumulator are already written out; only the lowest
    // `bits` of it still matter. For "TQ==", 'T' leaves 6 bits, 'Q' makes 12, one byte 0x4D comes
    // out and 4 zero bits remain.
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
  // Zero bytes asked for is not an error, so nothing is logged; the library call needs at least
  // one byte to fill.
  if (length == 0) return {};
  if (length > static_cast<std::size_t>(INT_MAX) || password.size() > static_cast<std::size_t>(INT_MAX) ||
      salt.size() > static_cast<std::size_t>(INT_MAX)) {
    log::error("crypto: PBKDF2 input or output is too large");
    return {};
  }
  Bytes out(length);
  if (!library::pbkdf2HmacSha1(password, salt, iterations, out)) {
    log::error("crypto: PBKDF2-HMAC-SHA1 failed");
    // A failed derivation may have filled part of the buffer, so it is wiped before its memory is
    // released.
    library::wipe(out);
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
  // Padding adds at least one byte, so even an empty plain text encrypts to a full block; an empty
  // or uneven cipher text cannot be valid.
  if (cipher.empty() || cipher.size() % kBlockSize != 0) return std::nullopt;
  Bytes out;
  if (!runCipher(false, key32, iv16, cipher, out)) {
    // Do not leave partly decrypted data lying around in freed memory.
    library::wipe(out);
    return std::nullopt;
  }
  return out;
}

}  // namespace platform::crypto

namespace platform::crypto {

std::string base64UrlEncode(const Bytes& data) {
  std::string text = base64Encode(data);
  while (!text.empty() && text.back() == '=') text.pop_back();
  for (char& c : text) c = c == '+' ? '-' : c == '/' ? '_' : c;
  return text;
}

std::optional<Bytes> base64UrlDecode(std::string_view text) {
  // One character over a multiple of 4 holds 6 bits, too few for a byte. A remainder of 2 or 3 is
  // filled up with two or one '=' below.
  if (text.size() % 4 == 1) return std::nullopt;
  std::string standard;
  standard.reserve(text.size() + 2);
  for (char c : text) {
    // These must be refused here, because base64Decode would accept them once the text is in
    // standard form.
    if (c == '+' || c == '/' || c == '=') return std::nullopt;  // the other alphabet, or padding
    standard.push_back(c == '-' ? '+' : c == '_' ? '/' : c);
  }
  while (standard.size() % 4 != 0) standard.push_back('=');
  return base64Decode(standard);
}

Bytes randomBytes(std::size_t count) {
  Bytes out(count);
  if (count == 0) return out;
  // A failure gives an empty result, so a caller that asked for a nonzero count must check the
  // size before using the bytes.
  if (!library::randomBytes(out)) {
    log::error("crypto: the system's random generator failed");
    return {};
  }
  return out;
}

std::optional<EcKeyPair> ecdsaP256Generate() {
  EcKeyPair pair;
  // Success from the library is not enough: both keys must also have the exact sizes the other
  // ECDSA functions insist on.
  if (!library::ecdsaP256Generate(pair.privateKey, pair.publicKey) || pair.privateKey.size() != kEcPrivateKeyBytes ||
      pair.publicKey.size() != kEcPublicKeyBytes) {
    library::wipe(pair.privateKey);
    log::error("crypto: no ECDSA key pair could be made");
    return std::nullopt;
  }
  return pair;
}

bool ecdsaP256PairMatches(const EcKeyPair& pair) {
  if (pair.privateKey.size() != kEcPrivateKeyBytes || pair.publicKey.size() != kEcPublicKeyBytes) return false;
  // The public key is computed afresh from the private one and compared whole, so two well-formed
  // keys from different pairs give false.
  Bytes derived;
  return library::ecdsaP256PublicFromPrivate(pair.privateKey, derived) && derived == pair.publicKey;
}

Bytes ecdsaP256Sign(const Bytes& privateKey, std::string_view message) {
  Bytes signature;
  if (privateKey.size() != kEcPrivateKeyBytes || !library::ecdsaP256Sign(privateKey, message, signature) ||
      signature.size() != kEcSignatureBytes)
    return {};
  return signature;
}

bool ecdsaP256Verify(const Bytes& publicKey, std::string_view message, const Bytes& signature) {
  // The size test comes first, so reading byte 0 is valid even for an empty key.
  if (publicKey.size() != kEcPublicKeyBytes || publicKey[0] != 0x04 || signature.size() != kEcSignatureBytes)
    return false;
  return library::ecdsaP256Verify(publicKey, message, signature);
}

Bytes ecdsaP256CompressPublic(const Bytes& publicKey) {
  if (publicKey.size() != kEcPublicKeyBytes || publicKey[0] != 0x04) return {};
  Bytes out(publicKey.begin(), publicKey.begin() + kEcCompressedKeyBytes);
  // The last byte of the uncompressed key is the lowest byte of y, so its lowest bit is the
  // parity: a key ending in 0x37 gets the prefix 0x03, one ending in 0x36 gets 0x02.
  out[0] = std::uint8_t(0x02 | (publicKey.back() & 1));
  return out;
}

std::optional<Bytes> ecdsaP256DecompressPublic(const Bytes& compressed) {
  if (compressed.size() != kEcCompressedKeyBytes || (compressed[0] != 0x02 && compressed[0] != 0x03))
    return std::nullopt;
  Bytes out;
  // The point returned must carry the same x and the parity named by the prefix, so compressing
  // the result gives back the input exactly.
  if (!library::ecdsaP256Decompress(compressed, out) || out.size() != kEcPublicKeyBytes || out[0] != 0x04 ||
      !std::equal(compressed.begin() + 1, compressed.end(), out.begin() + 1) || (out.back() & 1) != (compressed[0] & 1))
    return std::nullopt;
  return out;
}

}  // namespace platform::crypto
