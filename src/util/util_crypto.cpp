// Text encryption to Base64 and back: AES-256-CBC with PKCS#7 padding, key and iv derived with
// PBKDF2-HMAC-SHA1 (1000 iterations) from the password and salt of the app's settings.
#include "platform/io/crypto.h"
#include "platform/base/log.h"
#include "util/app_settings.h"
#include "util/util.h"

namespace app {

namespace crypto = platform::crypto;

namespace {
// Part of the stored format: text encrypted with one count does not decrypt with another.
constexpr int kIterations = 1000;

// Copies byte for byte over the whole length, so zero bytes inside a key or cipher text survive
// both conversions.
crypto::Bytes toBytes(const std::string& s) { return crypto::Bytes(s.begin(), s.end()); }
std::string toString(const crypto::Bytes& b) { return std::string(b.begin(), b.end()); }

// Both values are needed; one alone counts as none. Encrypt and Decrypt ask this before any other
// work, so without settings the Base64 of the input is not even looked at.
bool haveSecrets() {
  const AppSettings& s = appSettings();
  if (s.encryptionPassword.empty() || s.encryptionSalt.empty()) {
    platform::log::error("encryption: no password or salt in the settings file; nothing is encrypted or decrypted");
    return false;
  }
  return true;
}
}  // namespace

// Sizes are in bits. One derived stream is cut in two: for 256 and 128 it is 48 bytes, the first
// 32 for the key and the last 16 for the iv. Changing a size, the order of the cut, the password
// or the salt makes earlier cipher text unreadable. On failure both strings come back empty, which
// the callers detect by their size check.
void Util::GenerateKeyFromPassword(int keySize, std::string& key, int blockSize, std::string& iv) {
  const AppSettings& s = appSettings();
  std::size_t keyLen = std::size_t(keySize / 8), ivLen = std::size_t(blockSize / 8);
  crypto::Bytes stream =
      crypto::pbkdf2HmacSha1(s.encryptionPassword, toBytes(s.encryptionSalt), kIterations, keyLen + ivLen);
  if (stream.size() != keyLen + ivLen) {
    key.clear();
    iv.clear();
    return;
  }
  key.assign(stream.begin(), stream.begin() + std::ptrdiff_t(keyLen));
  iv.assign(stream.begin() + std::ptrdiff_t(keyLen), stream.end());
}

std::optional<std::string> Util::Encrypt(const std::string& sourceString) {
  ensureInit();
  if (!haveSecrets()) return std::nullopt;
  std::string key, iv;
  GenerateKeyFromPassword(256, key, 128, iv);
  if (key.size() != 32 || iv.size() != 16) return std::nullopt;
  // Padding fills up to the next multiple of 16 bytes: 5 bytes of text become 16 of cipher, and 16
  // become 32.
  crypto::Bytes cipher = crypto::aes256CbcEncrypt(toBytes(key), toBytes(iv), toBytes(sourceString));
  if (cipher.empty()) return std::nullopt;  // padding always adds a block: empty means failure
  return crypto::base64Encode(cipher);
}

std::optional<std::string> Util::Decrypt(const std::string& sourceString) {
  ensureInit();
  if (!haveSecrets()) return std::nullopt;
  auto cipher = crypto::base64Decode(sourceString);
  if (!cipher) {
    platform::log::warning("Decrypt: the text is not valid Base64");
    return std::nullopt;
  }
  std::string key, iv;
  GenerateKeyFromPassword(256, key, 128, iv);
  if (key.size() != 32 || iv.size() != 16) return std::nullopt;
  // Tested as an optional, not for emptiness: an encrypted empty text decrypts to an empty string,
  // which is a valid result.
  auto plain = crypto::aes256CbcDecrypt(toBytes(key), toBytes(iv), *cipher);
  if (!plain) {
    platform::log::warning("Decrypt: the cipher text does not decrypt with the configured key");
    return std::nullopt;
  }
  return toString(*plain);
}

}  // namespace app
