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
  // ECDSA P-256 (live follow): RFC 6979 A.2.5's key and signature of "sample", a signature of our
  // own (random k, so only whether it verifies is printed), and refusals.
  auto fromHex = [](const std::string& h) {
    Bytes out;
    for (std::size_t i = 0; i + 1 < h.size(); i += 2) out.push_back(std::uint8_t(std::stoi(h.substr(i, 2), nullptr, 16)));
    return out;
  };
  Bytes priv = fromHex("C9AFA9D845BA75166B5C215767B1D6934E50C3DB36E89B127B8A622B120F6721");
  Bytes pub = fromHex("0460FED4BA255A9D31C961EB74C6356D68C049B8923B61FA6CE669622E60F29FB67903FE1008B8BC99A41AE9E95628BC64F2F1B20C2D7E9F5177A3C294D4462299");
  Bytes sig = fromHex("EFD48B2AACB6A8FD1140DD9CD45E81D69D2C877B56AAF991C34D0EA84EAF3716F7CB1C942D657C41D436C7A1B6E29F65F3E900DBB9AFF4064DC4AB2F843ACDA8");
  std::printf("ecdsa rfc %d %d pair %d\n", int(c::ecdsaP256Verify(pub, "sample", sig)), int(c::ecdsaP256Verify(pub, "Sample", sig)),
              int(c::ecdsaP256PairMatches({priv, pub})));
  Bytes own = c::ecdsaP256Sign(priv, "a live message");
  std::printf("ecdsa own %zu %d\n", own.size(), int(c::ecdsaP256Verify(pub, "a live message", own)));
  auto made = c::ecdsaP256Generate();
  std::printf("ecdsa new %d %d\n", int(made && c::ecdsaP256PairMatches(*made)),
              int(made && c::ecdsaP256Verify(made->publicKey, "x", c::ecdsaP256Sign(made->privateKey, "x"))));
  Bytes off = pub;
  off[64] ^= 1;
  std::printf("ecdsa off-curve %d zero-key %zu\n", int(c::ecdsaP256Verify(off, "sample", sig)),
              c::ecdsaP256Sign(Bytes(32, 0), "x").size());
  // Compressed public keys (follow links): both roots of the RFC key's x, fresh keys, and keys that
  // are refused (prefix, length, an x with no point, an x of p or above).
  std::printf("compress %s\n", hex(c::ecdsaP256CompressPublic(pub)).c_str());
  std::string x = "60FED4BA255A9D31C961EB74C6356D68C049B8923B61FA6CE669622E60F29FB6", one = std::string(62, '0') + "01";
  std::string p = "FFFFFFFF00000001000000000000000000000000FFFFFFFFFFFFFFFFFFFFFFFF";
  for (std::string k : {"03" + x, "02" + x, "02" + std::string(64, '0'), "03" + std::string(62, '0') + "05", "02" + one,
                        "03" + one, "04" + x, "05" + x, "00" + x, "02" + p, "03" + std::string(64, 'F'), "03" + x + "00",
                        "03" + x.substr(2), std::string()}) {
    auto full = c::ecdsaP256DecompressPublic(fromHex(k));
    std::printf("decompress %s %s\n", k.c_str(), full ? hex(*full).c_str() : "refused");
  }
  for (int i = 0; i < 8; ++i) {
    auto keys = c::ecdsaP256Generate();
    std::printf("decompress new %d\n", int(keys && c::ecdsaP256DecompressPublic(c::ecdsaP256CompressPublic(keys->publicKey)) == keys->publicKey));
  }
  std::printf("base64url %s\n", c::base64UrlEncode(fromHex("fbffbf00")).c_str());
  return 0;
}
