#pragma once
// Small cryptographic helpers: Base64, PBKDF2-HMAC-SHA1 key derivation and AES-256-CBC with PKCS#7
// padding, on OpenSSL's libcrypto (or mbed TLS in the browser build, crypto_library.h). Every
// function is safe on bad input: it logs nothing secret and returns an empty result or nullopt
// instead of throwing.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::crypto {

using Bytes = std::vector<std::uint8_t>;

// Standard alphabet (A-Z a-z 0-9 + /), '=' padding, one line with no newlines.
std::string base64Encode(const Bytes& data);

// Strict decoder: nullopt for characters outside the alphabet (whitespace included), a length that is
// not a multiple of 4, misplaced or excess '=', or non-zero unused bits before the padding.
// The empty string decodes to no bytes.
std::optional<Bytes> base64Decode(std::string_view text);

// PBKDF2 with HMAC-SHA1. Returns `length` bytes; returns no bytes (and logs an error) when
// `iterations` is below 1 or the derivation fails.
Bytes pbkdf2HmacSha1(std::string_view password, const Bytes& salt, int iterations, std::size_t length);

// AES-256 in CBC mode with PKCS#7 padding. The key must be 32 bytes and the IV 16 bytes; otherwise
// encryption returns no bytes and decryption nullopt, both with an error in the log.
Bytes aes256CbcEncrypt(const Bytes& key32, const Bytes& iv16, const Bytes& plain);
// nullopt when the cipher text is empty or not a whole number of blocks, or its padding is wrong
// (which is also what a wrong key or IV usually produces).
std::optional<Bytes> aes256CbcDecrypt(const Bytes& key32, const Bytes& iv16, const Bytes& cipher);

// URL-safe alphabet (A-Z a-z 0-9 - _) without padding, as links and topics carry it. The decoder is
// strict: nullopt for any other character, a length of 1 mod 4, or non-zero unused bits.
std::string base64UrlEncode(const Bytes& data);
std::optional<Bytes> base64UrlDecode(std::string_view text);

// `count` bytes from the system's cryptographic generator; no bytes when it fails.
Bytes randomBytes(std::size_t count);

// ECDSA over P-256 with SHA-256. A private key is its 32-byte scalar, a public key the 65-byte
// uncompressed point (0x04 || x || y), a signature the 64 bytes r || s.
struct EcKeyPair {
  Bytes privateKey;
  Bytes publicKey;
};
inline constexpr std::size_t kEcPrivateKeyBytes = 32, kEcPublicKeyBytes = 65, kEcSignatureBytes = 64;
// A new key pair from the system's generator; nullopt when the library fails.
std::optional<EcKeyPair> ecdsaP256Generate();
// Whether a stored pair is whole and belongs together (the public key is the private key's point).
bool ecdsaP256PairMatches(const EcKeyPair& pair);
// No bytes when the key is not a valid P-256 scalar.
Bytes ecdsaP256Sign(const Bytes& privateKey, std::string_view message);
// False for a signature of the wrong size or value, a key that is not a point of the curve, or any
// other message.
bool ecdsaP256Verify(const Bytes& publicKey, std::string_view message, const Bytes& signature);

// The compressed form of a public key, as links carry it: 33 bytes, 0x02 or 0x03 by the parity of y,
// then x. No bytes for anything but a 65-byte uncompressed key.
inline constexpr std::size_t kEcCompressedKeyBytes = 33;
Bytes ecdsaP256CompressPublic(const Bytes& publicKey);
// The 65-byte uncompressed key of a compressed one; nullopt for a wrong length or prefix, or an x that
// has no point of the curve.
std::optional<Bytes> ecdsaP256DecompressPublic(const Bytes& compressed);

}  // namespace platform::crypto
