// The cryptography's library calls on OpenSSL's libcrypto (the desktop build).
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rand.h>

#include <memory>

#include "platform/io/crypto_library.h"

namespace platform::crypto::library {
namespace {

struct CipherCtxDeleter {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxDeleter>;

// The free function is a template value, so the deleter holds no state and one struct serves all
// the handle types below. BN_clear_free is the choice for Bignum because it zeroes the number
// before releasing it, and these numbers can be private scalars.
template <auto Free>
struct Deleter {
  template <class T>
  void operator()(T* p) const { Free(p); }
};
using Pkey = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY_free>>;
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, Deleter<EVP_PKEY_CTX_free>>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, Deleter<EVP_MD_CTX_free>>;
using Bignum = std::unique_ptr<BIGNUM, Deleter<BN_clear_free>>;
using ParamBld = std::unique_ptr<OSSL_PARAM_BLD, Deleter<OSSL_PARAM_BLD_free>>;
using Params = std::unique_ptr<OSSL_PARAM, Deleter<OSSL_PARAM_free>>;
using EcdsaSig = std::unique_ptr<ECDSA_SIG, Deleter<ECDSA_SIG_free>>;
using EcGroup = std::unique_ptr<EC_GROUP, Deleter<EC_GROUP_free>>;
using EcPoint = std::unique_ptr<EC_POINT, Deleter<EC_POINT_free>>;

constexpr char kCurve[] = "prime256v1";

// A key of the curve from its parts: the public point always, the private scalar for signing.
Pkey makeKey(const Bytes* privateKey, const Bytes& publicKey) {
  ParamBld bld(OSSL_PARAM_BLD_new());
  if (!bld) return nullptr;
  // The builder keeps pointers to what is pushed and copies the values only in
  // OSSL_PARAM_BLD_to_param, so the scalar is declared out here to outlive the if block below.
  Bignum priv;
  if (!OSSL_PARAM_BLD_push_utf8_string(bld.get(), OSSL_PKEY_PARAM_GROUP_NAME, kCurve, 0) ||
      !OSSL_PARAM_BLD_push_octet_string(bld.get(), OSSL_PKEY_PARAM_PUB_KEY, publicKey.data(), publicKey.size()))
    return nullptr;
  if (privateKey) {
    priv.reset(BN_bin2bn(privateKey->data(), int(privateKey->size()), nullptr));
    if (!priv || !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_PRIV_KEY, priv.get())) return nullptr;
  }
  Params params(OSSL_PARAM_BLD_to_param(bld.get()));
  PkeyCtx ctx(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
  // EVP_PKEY_fromdata allocates the key, and the returned Pkey takes ownership. The selection must
  // match the parts pushed: a key pair with the scalar, a public key without it.
  EVP_PKEY* key = nullptr;
  if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1 ||
      EVP_PKEY_fromdata(ctx.get(), &key, privateKey ? EVP_PKEY_KEYPAIR : EVP_PKEY_PUBLIC_KEY, params.get()) != 1)
    return nullptr;
  return Pkey(key);
}

constexpr int kBlockSize = 16;

// OPENSSL_free is a macro and cannot be a template argument, so this function wraps it for
// Deleter.
void CRYPTO_free_plain(void* p) { OPENSSL_free(p); }

}  // namespace

// Encrypts or decrypts in one pass with OpenSSL's default PKCS#7 padding. The cipher reads 32
// bytes of key and 16 of iv whatever the vectors' sizes, so callers must pass those lengths. Use
// out only when this returns true.
bool aes256Cbc(bool encrypt, const Bytes& key, const Bytes& iv, const Bytes& in, Bytes& out) {
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return false;
  if (EVP_CipherInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, key.data(), iv.data(), encrypt ? 1 : 0) != 1) {
    return false;
  }
  // Padding adds 1 to 16 bytes, so one spare block is enough. Encrypting 20 bytes reserves 36: the
  // update writes 16, the final call 16 more, and out is cut to 32.
  out.assign(in.size() + kBlockSize, 0);
  int written = 0;
  if (!in.empty() &&
      EVP_CipherUpdate(ctx.get(), out.data(), &written, in.data(), static_cast<int>(in.size())) != 1) {
    return false;
  }
  int tail = 0;
  // When decrypting, this checks and strips the padding, so a wrong key or damaged data usually
  // fails here.
  if (EVP_CipherFinal_ex(ctx.get(), out.data() + written, &tail) != 1) return false;
  out.resize(static_cast<std::size_t>(written) + static_cast<std::size_t>(tail));
  return true;
}

// The size of out on entry sets how many bytes are derived, so the caller sizes it first.
bool pbkdf2HmacSha1(std::string_view password, const Bytes& salt, int iterations, Bytes& out) {
  // OpenSSL accepts a null salt pointer only with length 0; give it a valid one either way.
  static const unsigned char kEmpty = 0;
  return PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.empty() ? &kEmpty : salt.data(),
                           static_cast<int>(salt.size()), iterations, EVP_sha1(), static_cast<int>(out.size()),
                           out.data()) == 1;
}

// Fills out at the size it already has; an empty vector gets nothing.
bool randomBytes(Bytes& out) { return RAND_bytes(out.data(), int(out.size())) == 1; }

bool ecdsaP256Generate(Bytes& privateKey, Bytes& publicKey) {
  Pkey key(EVP_EC_gen(kCurve));
  if (!key) return false;
  // A null pointer makes EVP_PKEY_get_bn_param allocate the number, which Bignum then owns.
  BIGNUM* raw = nullptr;
  if (EVP_PKEY_get_bn_param(key.get(), OSSL_PKEY_PARAM_PRIV_KEY, &raw) != 1) return false;
  Bignum priv(raw);
  privateKey.assign(32, 0);
  // Padding keeps the scalar at 32 big-endian bytes: one that needs only 31 gets a leading zero.
  if (BN_bn2binpad(priv.get(), privateKey.data(), int(privateKey.size())) != 32) return false;
  publicKey.assign(65, 0);
  std::size_t len = 0;
  // The public key must come out uncompressed: 0x04, then 32 bytes each of x and y, 65 in all.
  return EVP_PKEY_get_octet_string_param(key.get(), OSSL_PKEY_PARAM_PUB_KEY, publicKey.data(), publicKey.size(),
                                         &len) == 1 &&
         len == 65 && publicKey[0] == 0x04;
}

bool ecdsaP256PublicFromPrivate(const Bytes& privateKey, Bytes& publicKey) {
  EcGroup group(EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1));
  Bignum priv(BN_bin2bn(privateKey.data(), int(privateKey.size()), nullptr));
  // A valid scalar lies between 1 and the group order minus 1; zero or anything larger is refused.
  if (!group || !priv || BN_is_zero(priv.get()) || BN_cmp(priv.get(), EC_GROUP_get0_order(group.get())) >= 0)
    return false;
  EcPoint point(EC_POINT_new(group.get()));
  // With no second point given, this multiplies the curve's generator by the scalar, which is the
  // public key.
  if (!point || EC_POINT_mul(group.get(), point.get(), priv.get(), nullptr, nullptr, nullptr) != 1) return false;
  publicKey.assign(65, 0);
  return EC_POINT_point2oct(group.get(), point.get(), POINT_CONVERSION_UNCOMPRESSED, publicKey.data(),
                            publicKey.size(), nullptr) == 65;
}

// Signs the SHA-256 of the message and returns r and s as 64 raw bytes. The public point is
// derived again from the scalar, so the caller needs only the private key and a scalar out of
// range fails before signing.
bool ecdsaP256Sign(const Bytes& privateKey, std::string_view message, Bytes& signature) {
  Bytes publicKey;
  if (!ecdsaP256PublicFromPrivate(privateKey, publicKey)) return false;
  Pkey key = makeKey(&privateKey, publicKey);
  MdCtx md(EVP_MD_CTX_new());
  if (!key || !md || EVP_DigestSignInit(md.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1) return false;
  std::size_t derLen = 0;
  const auto* data = reinterpret_cast<const unsigned char*>(message.data());
  // The call without a buffer gives the largest DER size; the second one sets derLen to the real
  // length, which can be shorter, so the parse below uses derLen and not der.size().
  if (EVP_DigestSign(md.get(), nullptr, &derLen, data, message.size()) != 1) return false;
  Bytes der(derLen);
  if (EVP_DigestSign(md.get(), der.data(), &derLen, data, message.size()) != 1) return false;
  // d2i_ECDSA_SIG advances the pointer it is given, hence a separate variable.
  const unsigned char* p = der.data();
  EcdsaSig sig(d2i_ECDSA_SIG(nullptr, &p, long(derLen)));
  if (!sig) return false;
  // DER integers vary in length, so r and s are each padded to 32 bytes, r in the first half and s
  // in the second.
  signature.assign(64, 0);
  return BN_bn2binpad(ECDSA_SIG_get0_r(sig.get()), signature.data(), 32) == 32 &&
         BN_bn2binpad(ECDSA_SIG_get0_s(sig.get()), signature.data() + 32, 32) == 32;
}

// Turns the raw r and s back into DER, the form EVP_DigestVerify takes. The signature must hold 64
// bytes, as ecdsaP256Sign writes it.
bool ecdsaP256Verify(const Bytes& publicKey, std::string_view message, const Bytes& signature) {
  Pkey key = makeKey(nullptr, publicKey);  // refuses a point off the curve
  if (!key) return false;
  EcdsaSig sig(ECDSA_SIG_new());
  BIGNUM* r = BN_bin2bn(signature.data(), 32, nullptr);
  BIGNUM* s = BN_bin2bn(signature.data() + 32, 32, nullptr);
  if (!sig || !r || !s || ECDSA_SIG_set0(sig.get(), r, s) != 1) {
    // ECDSA_SIG_set0 takes ownership of r and s only when it succeeds; until then they are freed
    // by hand. BN_free accepts null.
    BN_free(r);
    BN_free(s);
    return false;
  }
  unsigned char* der = nullptr;
  // With der null, i2d_ECDSA_SIG allocates the buffer, which derOwner releases.
  int derLen = i2d_ECDSA_SIG(sig.get(), &der);
  if (derLen <= 0) return false;
  std::unique_ptr<unsigned char, Deleter<CRYPTO_free_plain>> derOwner(der);
  MdCtx md(EVP_MD_CTX_new());
  // EVP_DigestVerify returns 0 for a mismatch and can return a negative value for an error, so
  // only exactly 1 counts as verified.
  return md && EVP_DigestVerifyInit(md.get(), nullptr, EVP_sha256(), nullptr, key.get()) == 1 &&
         EVP_DigestVerify(md.get(), der, std::size_t(derLen), reinterpret_cast<const unsigned char*>(message.data()),
                          message.size()) == 1;
}

bool ecdsaP256Decompress(const Bytes& compressed, Bytes& publicKey) {
  EcGroup group(EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1));
  if (!group) return false;
  EcPoint point(EC_POINT_new(group.get()));
  // oct2point solves for y and refuses an x with no point of the curve.
  if (!point || EC_POINT_oct2point(group.get(), point.get(), compressed.data(), compressed.size(), nullptr) != 1 ||
      EC_POINT_is_on_curve(group.get(), point.get(), nullptr) != 1)
    return false;
  // The point is written out again in the 65-byte uncompressed form that makeKey is given
  // elsewhere.
  publicKey.assign(65, 0);
  return EC_POINT_point2oct(group.get(), point.get(), POINT_CONVERSION_UNCOMPRESSED, publicKey.data(),
                            publicKey.size(), nullptr) == 65;
}

// OPENSSL_cleanse is used because the compiler may drop a plain memset of memory that is not read
// again. The vector keeps its size, now all zeros.
void wipe(Bytes& bytes) {
  if (!bytes.empty()) OPENSSL_cleanse(bytes.data(), bytes.size());
}

}  // namespace platform::crypto::library
