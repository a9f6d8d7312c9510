#pragma once
// What the cryptography needs from a library: one AES-256-CBC pass, PBKDF2-HMAC-SHA1 and wiping
// memory. The desktop build has them from OpenSSL's libcrypto (crypto_openssl.cpp), the browser
// build from mbed TLS (backends/web/crypto.cpp); the checks, Base64 and the messages around them
// are shared (crypto.cpp). Inputs are already checked: a 32-byte key, a 16-byte IV, sizes within int.
#include <string_view>

#include "platform/io/crypto.h"

namespace platform::crypto::library {

// One AES-256-CBC pass with PKCS#7 padding into `out`. False on any failure; a failed decryption
// means the padding was wrong.
bool aes256Cbc(bool encrypt, const Bytes& key, const Bytes& iv, const Bytes& in, Bytes& out);

// Fills all of `out` (at least one byte) by PBKDF2-HMAC-SHA1; false on failure.
bool pbkdf2HmacSha1(std::string_view password, const Bytes& salt, int iterations, Bytes& out);

// The system's generator, ECDSA P-256 over SHA-256 (see crypto.h for the byte forms). Sizes are
// already checked.
bool randomBytes(Bytes& out);
bool ecdsaP256Generate(Bytes& privateKey, Bytes& publicKey);
bool ecdsaP256PublicFromPrivate(const Bytes& privateKey, Bytes& publicKey);
bool ecdsaP256Sign(const Bytes& privateKey, std::string_view message, Bytes& signature);
bool ecdsaP256Verify(const Bytes& publicKey, std::string_view message, const Bytes& signature);
// The uncompressed point of a 33-byte compressed one whose prefix is 0x02 or 0x03; false when x has no
// point of the curve.
bool ecdsaP256Decompress(const Bytes& compressed, Bytes& publicKey);

// Overwrites the bytes so that the optimiser cannot drop it.
void wipe(Bytes& bytes);

}  // namespace platform::crypto::library
