// The cryptography's library calls on mbed TLS's crypto library (the browser build): the same bytes
// as the desktop's libcrypto at a fraction of its size in wasm.
#include <mbedtls/bignum.h>
#include <mbedtls/cipher.h>
#include <mbedtls/ecdsa.h>
#include <mbedtls/ecp.h>
#include <mbedtls/md.h>
#include <mbedtls/pkcs5.h>
#include <mbedtls/platform_util.h>

#include <sys/random.h>

#include <cstdint>

#include "platform/io/crypto_library.h"

namespace platform::crypto::library {

// Runs AES-256-CBC, PBKDF2 and P-256 ECDSA through mbed TLS, handing results back in Byte buffers
// and success as a bool. The elliptic-curve functions each build a Curve on the stack, stop if its
// ok is false, and let its destructor release the numbers on every return path. Key generation,
// signing and scalar multiplication draw their randomness from browserRandom, so a failing
// generator fails the whole call. An output buffer means something only after true, since several
// functions size or fill it before their last step.
bool aes256Cbc(bool encrypt, const Bytes& key, const Bytes& iv, const Bytes& in, Bytes& out) {
  constexpr std::size_t kBlockSize = 16;
  mbedtls_cipher_context_t ctx;
  mbedtls_cipher_init(&ctx);
  bool ok = false;
  const mbedtls_cipher_info_t* info = mbedtls_cipher_info_from_type(MBEDTLS_CIPHER_AES_256_CBC);
  if (info && mbedtls_cipher_setup(&ctx, info) == 0 &&
      mbedtls_cipher_setkey(&ctx, key.data(), int(key.size() * 8), encrypt ? MBEDTLS_ENCRYPT : MBEDTLS_DECRYPT) == 0 &&
      mbedtls_cipher_set_padding_mode(&ctx, MBEDTLS_PADDING_PKCS7) == 0) {
    // PKCS7 adds 1 to 16 bytes, so the buffer needs a spare block: 16 bytes of input encrypt to
    // 32, and empty input to 16. The resize below trims it to what was really written.
    out.assign(in.size() + kBlockSize, 0);
    std::size_t written = 0;
    // An empty vector's data() may be null, so empty input is passed as a pointer to this byte
    // with length 0.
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

// The caller sizes `out` beforehand: its length is the number of key bytes derived.
bool pbkdf2HmacSha1(std::string_view password, const Bytes& salt, int iterations, Bytes& out) {
  static const unsigned char kEmpty = 0;
  mbedtls_md_context_t md;
  mbedtls_md_init(&md);
  const mbedtls_md_info_t* info = mbedtls_md_info_from_type(MBEDTLS_MD_SHA1);
  // The 1 asks for HMAC buffers in the context, without which the HMAC calls inside PBKDF2 would
  // fail.
  bool ok = info && mbedtls_md_setup(&md, info, 1) == 0 &&
            mbedtls_pkcs5_pbkdf2_hmac(&md, reinterpret_cast<const unsigned char*>(password.empty() ? "" : password.data()),
                                      password.size(), salt.empty() ? &kEmpty : salt.data(), salt.size(),
                                      static_cast<unsigned>(iterations), static_cast<std::uint32_t>(out.size()),
                                      out.data()) == 0;
  mbedtls_md_free(&md);
  return ok;
}

namespace {

// The browser's generator (crypto.getRandomValues, through emcc's getentropy).
int browserRandom(void*, unsigned char* out, std::size_t n) {
  while (n > 0) {
    // getentropy refuses requests above 256 bytes, so 600 bytes are fetched as 256, 256 and 88.
    std::size_t chunk = n < 256 ? n : 256;
    if (getentropy(out, chunk) != 0) return MBEDTLS_ERR_ECP_RANDOM_FAILED;
    out += chunk;
    n -= chunk;
  }
  return 0;
}

// The curve, a scalar and a point, freed together.
struct Curve {
  mbedtls_ecp_group grp;
  mbedtls_mpi d, r, s;
  mbedtls_ecp_point q;
  bool ok = false;
  Curve() {
    // Everything is initialised before the group is loaded, so the destructor can free all of it
    // even when loading fails.
    mbedtls_ecp_group_init(&grp);
    mbedtls_mpi_init(&d);
    mbedtls_mpi_init(&r);
    mbedtls_mpi_init(&s);
    mbedtls_ecp_point_init(&q);
    ok = mbedtls_ecp_group_load(&grp, MBEDTLS_ECP_DP_SECP256R1) == 0;
  }
  ~Curve() {
    mbedtls_ecp_point_free(&q);
    mbedtls_mpi_free(&s);
    mbedtls_mpi_free(&r);
    mbedtls_mpi_free(&d);
    mbedtls_ecp_group_free(&grp);
  }
  // An uncompressed point is the byte 0x04, then X and Y of 32 bytes each, 65 in all. The point at
  // infinity is written as a single byte, so the length check refuses it.
  bool writePoint(Bytes& out) {
    out.assign(65, 0);
    std::size_t len = 0;
    return mbedtls_ecp_point_write_binary(&grp, &q, MBEDTLS_ECP_PF_UNCOMPRESSED, &len, out.data(), out.size()) == 0 &&
           len == 65;
  }
};

bool sha256(std::string_view message, unsigned char out[32]) {
  return mbedtls_md(mbedtls_md_info_from_type(MBEDTLS_MD_SHA256), reinterpret_cast<const unsigned char*>(message.data()),
                    message.size(), out) == 0;
}

}  // namespace

// Fills `out` at its present size; an empty one succeeds without asking the generator.
bool randomBytes(Bytes& out) { return browserRandom(nullptr, out.data(), out.size()) == 0; }

bool ecdsaP256Generate(Bytes& privateKey, Bytes& publicKey) {
  Curve c;
  if (!c.ok || mbedtls_ecp_gen_keypair(&c.grp, &c.d, &c.q, browserRandom, nullptr) != 0) return false;
  privateKey.assign(32, 0);
  // The scalar is written big-endian and padded with leading zeros, so a small one still takes 32
  // bytes.
  return mbedtls_mpi_write_binary(&c.d, privateKey.data(), 32) == 0 && c.writePoint(publicKey);
}

// The public point is d times the base point G. A scalar of zero, or one not below the group's
// order, is refused first; the random numbers only blind the multiplication and don't change its
// result.
bool ecdsaP256PublicFromPrivate(const Bytes& privateKey, Bytes& publicKey) {
  Curve c;
  if (!c.ok || mbedtls_mpi_read_binary(&c.d, privateKey.data(), privateKey.size()) != 0 ||
      mbedtls_ecp_check_privkey(&c.grp, &c.d) != 0 ||
      mbedtls_ecp_mul(&c.grp, &c.q, &c.d, &c.grp.G, browserRandom, nullptr) != 0)
    return false;
  return c.writePoint(publicKey);
}

// Takes the message itself, not its digest. The nonce is random, so signing one message twice
// gives different signatures.
bool ecdsaP256Sign(const Bytes& privateKey, std::string_view message, Bytes& signature) {
  Curve c;
  unsigned char hash[32];
  if (!c.ok || !sha256(message, hash) || mbedtls_mpi_read_binary(&c.d, privateKey.data(), privateKey.size()) != 0 ||
      mbedtls_ecp_check_privkey(&c.grp, &c.d) != 0 ||
      mbedtls_ecdsa_sign(&c.grp, &c.r, &c.s, &c.d, hash, sizeof hash, browserRandom, nullptr) != 0)
    return false;
  // The signature is r then s, 32 bytes each with leading zeros kept, not DER; ecdsaP256Verify
  // splits it at the same offset.
  signature.assign(64, 0);
  return mbedtls_mpi_write_binary(&c.r, signature.data(), 32) == 0 &&
         mbedtls_mpi_write_binary(&c.s, signature.data() + 32, 32) == 0;
}

bool ecdsaP256Verify(const Bytes& publicKey, std::string_view message, const Bytes& signature) {
  Curve c;
  unsigned char hash[32];
  // The key must prove to be a point on the curve before the signature is checked against it.
  return c.ok && sha256(message, hash) &&
         mbedtls_ecp_point_read_binary(&c.grp, &c.q, publicKey.data(), publicKey.size()) == 0 &&
         mbedtls_ecp_check_pubkey(&c.grp, &c.q) == 0 && mbedtls_mpi_read_binary(&c.r, signature.data(), 32) == 0 &&
         mbedtls_mpi_read_binary(&c.s, signature.data() + 32, 32) == 0 &&
         mbedtls_ecdsa_verify(&c.grp, hash, sizeof hash, &c.q, &c.r, &c.s) == 0;
}

bool ecdsaP256Decompress(const Bytes& compressed, Bytes& publicKey) {
  // This mbed TLS reads only uncompressed points: solve y^2 = x^3 - 3x + b (mod p) here. As p = 3 (mod 4),
  // a root is (y^2)^((p+1)/4); it is one only if it squares back, and the prefix picks y or p - y.
  Curve c;
  mbedtls_mpi x, rhs, t, e;
  mbedtls_mpi_init(&x);
  mbedtls_mpi_init(&rhs);
  mbedtls_mpi_init(&t);
  mbedtls_mpi_init(&e);
  // y borrows c.r, which Curve frees; the four numbers above are freed by hand, so nothing may
  // return before those calls.
  mbedtls_mpi& y = c.r;
  const mbedtls_mpi& p = c.grp.P;
  // x^3 - 3x is computed as (x^2 - 3)x. The subtraction may go below zero, but the later reduction
  // brings rhs back into 0 to p - 1, as the final comparison needs. With p = 7 the exponent is 2:
  // rhs 2 gives y = 4, and 16 mod 7 = 2 confirms it; rhs 3 gives y = 2, whose square 4 differs, so
  // no such point exists.
  bool ok = c.ok && mbedtls_mpi_read_binary(&x, compressed.data() + 1, 32) == 0 && mbedtls_mpi_cmp_mpi(&x, &p) < 0 &&
            mbedtls_mpi_mul_mpi(&t, &x, &x) == 0 && mbedtls_mpi_mod_mpi(&t, &t, &p) == 0 &&
            mbedtls_mpi_sub_int(&t, &t, 3) == 0 && mbedtls_mpi_mul_mpi(&rhs, &t, &x) == 0 &&
            mbedtls_mpi_add_mpi(&rhs, &rhs, &c.grp.B) == 0 && mbedtls_mpi_mod_mpi(&rhs, &rhs, &p) == 0 &&
            mbedtls_mpi_add_int(&e, &p, 1) == 0 && mbedtls_mpi_shift_r(&e, 2) == 0 &&
            mbedtls_mpi_exp_mod(&y, &rhs, &e, &p, nullptr) == 0 && mbedtls_mpi_mul_mpi(&t, &y, &y) == 0 &&
            mbedtls_mpi_mod_mpi(&t, &t, &p) == 0 && mbedtls_mpi_cmp_mpi(&t, &rhs) == 0;
  // p is odd, so y and p - y differ in parity: with p = 7 and y = 4, an odd prefix picks 3.
  if (ok && mbedtls_mpi_get_bit(&y, 0) != (compressed[0] & 1)) ok = mbedtls_mpi_sub_mpi(&y, &p, &y) == 0;
  // Z = 1 marks X and Y as plain affine coordinates, which the public key check requires.
  ok = ok && mbedtls_mpi_copy(&c.q.X, &x) == 0 && mbedtls_mpi_copy(&c.q.Y, &y) == 0 &&
       mbedtls_mpi_lset(&c.q.Z, 1) == 0 && mbedtls_ecp_check_pubkey(&c.grp, &c.q) == 0 && c.writePoint(publicKey);
  mbedtls_mpi_free(&e);
  mbedtls_mpi_free(&t);
  mbedtls_mpi_free(&rhs);
  mbedtls_mpi_free(&x);
  return ok;
}

void wipe(Bytes& bytes) {
  // Unlike a plain memset before a free, this call isn't optimised away. The vector keeps its
  // size, now all zeros.
  if (!bytes.empty()) mbedtls_platform_zeroize(bytes.data(), bytes.size());
}

}  // namespace platform::crypto::library
