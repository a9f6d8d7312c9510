// Prints the results of the crypto helpers for a table of inputs, one line each. The browser tests
// build it twice, on libcrypto (desktop) and on mbed TLS (wasm, run by node), and compare the text.
#include <cstdio>
#include <string>

#include "platform/io/crypto.h"

using platform::crypto::Bytes;

namespace {

std::string hex(const Bytes& b) {
  static const char* d = "0123456789abcdef";
  std::string s;
  for (auto c : b) s += {d[c >> 4], d[c & 15]};
  return s;
}

Bytes bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

}  // namespace

int main() {
  namespace c = platform::crypto;
  for (std::string text : {std::string(), std::string("f"), std::string("fo"), std::string("foo"), std::string("foob"),
                           std::string("fooba"), std::string("foobar"), std::string(100, '\xff')})
    std::printf("base64 %s\n", c::base64Encode(bytes(text)).c_str());
  struct Kdf {
    const char* password;
    const char* salt;
    int iterations;
    std::size_t length;
  };
  for (Kdf k : {Kdf{"password", "salt", 1, 20}, Kdf{"password", "salt", 4096, 32}, Kdf{"", "", 10, 48},
                Kdf{"p\xc3\xa4ss", "NaCl and more salt", 1000, 64}})
    std::printf("pbkdf2 %s\n", hex(c::pbkdf2HmacSha1(k.password, bytes(k.salt), k.iterations, k.length)).c_str());
  Bytes key = c::pbkdf2HmacSha1("key", bytes("iv salt"), 100, 32);
  Bytes iv = c::pbkdf2HmacSha1("iv", bytes("iv salt"), 100, 16);
  for (std::size_t n : {0, 1, 15, 16, 17, 31, 32, 100, 1000}) {
    Bytes plain(n);
    for (std::size_t i = 0; i < n; ++i) plain[i] = std::uint8_t(i * 7 + 3);
    Bytes enc = c::aes256CbcEncrypt(key, iv, plain);
    auto dec = c::aes256CbcDecrypt(key, iv, enc);
    std::printf("aes %zu %s %s\n", n, hex(enc).c_str(), dec && *dec == plain ? "round-trip" : "LOST");
  }
  Bytes enc = c::aes256CbcEncrypt(key, iv, bytes("a message"));
  enc.back() ^= 1;  // a damaged last block: the padding check must refuse it
  std::printf("damaged %s\n", c::aes256CbcDecrypt(key, iv, enc) ? "accepted" : "refused");
  Bytes other = key;
  other[0] ^= 1;
  std::printf("wrong key %s\n", c::aes256CbcDecrypt(other, iv, c::aes256CbcEncrypt(key, iv, bytes("hello"))) ? "accepted" : "refused");
  return 0;
}
