// ECDSA P-256 and base64url: the pieces live follow signs and links with.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/io/crypto.h"

namespace {

namespace crypto = platform::crypto;
using crypto::Bytes;

// Reads two digits at a time, so "C9AF" gives the bytes 0xC9 and 0xAF. The test i + 1 < size drops
// an odd last digit instead of reading past the end, and empty text gives no bytes.
Bytes fromHex(std::string_view hex) {
  Bytes out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  return out;
}

// RFC 6979, A.2.5: P-256 with SHA-256, message "sample".
const Bytes kRfcPrivate = fromHex("C9AFA9D845BA75166B5C215767B1D6934E50C3DB36E89B127B8A622B120F6721");
// 65 bytes: the tag 0x04, then x in bytes 1 to 32 and y in bytes 33 to 64. The tests below index
// and slice by this layout.
const Bytes kRfcPublic = fromHex(
    "04"
    "60FED4BA255A9D31C961EB74C6356D68C049B8923B61FA6CE669622E60F29FB6"
    "7903FE1008B8BC99A41AE9E95628BC64F2F1B20C2D7E9F5177A3C294D4462299");
// The raw form of a signature, r and then s, 32 big-endian bytes each, with no DER wrapping around
// them.
const Bytes kRfcSignature = fromHex(
    "EFD48B2AACB6A8FD1140DD9CD45E81D69D2C877B56AAF991C34D0EA84EAF3716"
    "F7CB1C942D657C41D436C7A1B6E29F65F3E900DBB9AFF4064DC4AB2F843ACDA8");

TEST(CryptoEcdsa, TheRfcVectorVerifiesAndItsPublicKeyIsThePrivateKeysPoint) {
  EXPECT_TRUE(crypto::ecdsaP256Verify(kRfcPublic, "sample", kRfcSignature));
  // One letter differs from the signed message, so a verifier that ignored the message or looked
  // at part of it would fail here.
  EXPECT_FALSE(crypto::ecdsaP256Verify(kRfcPublic, "samplf", kRfcSignature));
  EXPECT_TRUE(crypto::ecdsaP256PairMatches({kRfcPrivate, kRfcPublic}));
  // Our own signature of the same message verifies with the same public key (ECDSA's k is random,
  // so the bytes differ from the RFC's).
  Bytes ours = crypto::ecdsaP256Sign(kRfcPrivate, "sample");
  // Stops the test here if signing failed, since a failed signing gives an empty result and the
  // next check would only blur the cause.
  ASSERT_EQ(ours.size(), crypto::kEcSignatureBytes);
  EXPECT_TRUE(crypto::ecdsaP256Verify(kRfcPublic, "sample", ours));
}

TEST(CryptoEcdsa, OnlyTheRightKeyMessageAndSignatureVerify) {
  auto a = crypto::ecdsaP256Generate();
  auto b = crypto::ecdsaP256Generate();
  ASSERT_TRUE(a && b);
  EXPECT_NE(a->privateKey, b->privateKey);
  EXPECT_TRUE(crypto::ecdsaP256PairMatches(*a));
  // Each half is valid by itself; only working out the point from the private key shows that they
  // do not belong together.
  EXPECT_FALSE(crypto::ecdsaP256PairMatches({a->privateKey, b->publicKey}));
  const std::string message = R"({"seq":7,"total":[12,9]})";
  const Bytes sig = crypto::ecdsaP256Sign(a->privateKey, message);
  ASSERT_EQ(sig.size(), 64u);
  // The untouched triple must verify first. Each case below changes one part of it, so a refusal
  // there can be laid to that part alone.
  EXPECT_TRUE(crypto::ecdsaP256Verify(a->publicKey, message, sig));

  Bytes flipped = sig;
  // Byte 40 lies in s (bytes 32 to 63), so r stays intact and the s half is shown to count.
  flipped[40] ^= 0x01;
  Bytes offCurve = a->publicKey;
  // Byte 64 is the last of y. Flipping its low bit can't land on the other root: y and its flipped
  // value add up to 4k + 1, while p leaves 3 when divided by 4.
  offCurve[64] ^= 0x01;
  Bytes compressedTag = a->publicKey;
  // 0x02 announces a 33-byte compressed key, yet 65 bytes follow the uncompressed layout, so tag
  // and length contradict each other.
  compressedTag[0] = 0x02;
  // ECDSA requires r and s to lie between 1 and the group order minus 1, so zeros must be refused
  // before any arithmetic is trusted to do it.
  const Bytes zeros(64, 0);
  struct Case {
    const char* what;
    Bytes key;
    std::string message;
    Bytes sig;
  } cases[] = {
      {"another key", b->publicKey, message, sig},
      {"another message", a->publicKey, R"({"seq":7,"total":[12,8]})", sig},
      {"a flipped bit", a->publicKey, message, flipped},
      {"a short signature", a->publicKey, message, Bytes(sig.begin(), sig.end() - 1)},
      {"r and s zero", a->publicKey, message, zeros},
      {"a point off the curve", offCurve, message, sig},
      {"a key of the wrong form", compressedTag, message, sig},
      {"no key", Bytes{}, message, sig},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(crypto::ecdsaP256Verify(c.key, c.message, c.sig));
  }
  // Keys that are no scalar of the curve sign nothing.
  EXPECT_TRUE(crypto::ecdsaP256Sign(Bytes(32, 0), message).empty());
  // 32 bytes of 0xff make a number above the group order, the upper end of the range, as the zero
  // key is below the lower end.
  EXPECT_TRUE(crypto::ecdsaP256Sign(Bytes(32, 0xff), message).empty());
  // As a number this would be in range; its length of 31 bytes is what rules it out.
  EXPECT_TRUE(crypto::ecdsaP256Sign(Bytes(31, 1), message).empty());
}

TEST(CryptoEcdsa, CompressedKeysComeBackToTheSamePointAndBadOnesAreRefused) {
  // The RFC key's y is odd: prefix 0x03, then x.
  const Bytes rfcCompressed = fromHex("0360FED4BA255A9D31C961EB74C6356D68C049B8923B61FA6CE669622E60F29FB6");
  // The RFC key's y ends in 0x99, an odd byte, hence the prefix 0x03.
  EXPECT_EQ(crypto::ecdsaP256CompressPublic(kRfcPublic), rfcCompressed);
  EXPECT_EQ(crypto::ecdsaP256DecompressPublic(rfcCompressed), kRfcPublic);
  // Fresh keys, of both parities of y.
  bool seen[2] = {false, false};
  // Each key has an even or odd y with about equal chance, so 16 keys all of one parity turn up
  // about once in 32,768 runs.
  for (int i = 0; i < 16; ++i) {
    auto keys = crypto::ecdsaP256Generate();
    ASSERT_TRUE(keys);
    Bytes small = crypto::ecdsaP256CompressPublic(keys->publicKey);
    ASSERT_EQ(small.size(), crypto::kEcCompressedKeyBytes);
    // Prefix 0x02 marks slot 0 (even y) and 0x03 marks slot 1 (odd y).
    seen[small[0] & 1] = true;
    // The result is an optional; an empty one never equals a key, so a refusal fails this check
    // too.
    EXPECT_EQ(crypto::ecdsaP256DecompressPublic(small), keys->publicKey) << i;
  }
  EXPECT_TRUE(seen[0] && seen[1]);

  // Joins prefix and x without checking the length, which lets the cases below build keys that are
  // too long as well.
  auto withX = [](std::uint8_t prefix, const std::string& xHex) {
    Bytes out{prefix};
    Bytes x = fromHex(xHex);
    out.insert(out.end(), x.begin(), x.end());
    return out;
  };
  // The other prefix is the other root, p - y: a point of the curve, but not the signer's.
  Bytes otherParity = rfcCompressed;
  otherParity[0] = 0x02;
  auto mirrored = crypto::ecdsaP256DecompressPublic(otherParity);
  ASSERT_TRUE(mirrored);
  // Skips the tag and compares the 32 bytes of x, which both roots share.
  EXPECT_TRUE(std::equal(kRfcPublic.begin() + 1, kRfcPublic.begin() + 33, mirrored->begin() + 1));
  // p and the RFC key's y are both odd, so p - y is even.
  EXPECT_EQ(mirrored->back() & 1, 0);
  EXPECT_FALSE(crypto::ecdsaP256Verify(*mirrored, "sample", kRfcSignature));

  // 62 zeros and "01" make 64 digits, thus a full 32-byte x with the value 1.
  const std::string one = std::string(62, '0') + "01";
  struct Case {
    const char* what;
    Bytes key;
  } refused[] = {
      {"no bytes", Bytes{}},
      {"one byte short", Bytes(rfcCompressed.begin(), rfcCompressed.end() - 1)},
      {"one byte long", withX(0x03, "60FED4BA255A9D31C961EB74C6356D68C049B8923B61FA6CE669622E60F29FB600")},
      {"the uncompressed point", kRfcPublic},
      {"prefix 0x04 at 33 bytes", withX(0x04, one)},
      {"prefix 0x00", withX(0x00, one)},
      {"prefix 0x05", withX(0x05, one)},
      {"an x with no point (x = 1)", withX(0x02, one)},
      {"the same, odd", withX(0x03, one)},
      {"x = p", withX(0x02, "FFFFFFFF00000001000000000000000000000000FFFFFFFFFFFFFFFFFFFFFFFF")},
      {"x above p", withX(0x03, std::string(64, 'F'))},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(crypto::ecdsaP256DecompressPublic(c.key));
  }
  // Only a whole uncompressed point compresses.
  for (const Bytes& notAPoint : {Bytes{}, rfcCompressed, Bytes(kRfcPublic.begin(), kRfcPublic.end() - 1),
                                 withX(0x02, std::string(128, '1'))})
    EXPECT_TRUE(crypto::ecdsaP256CompressPublic(notAPoint).empty());
}

TEST(CryptoBase64Url, EncodesWithoutPaddingAndDecodesStrictly) {
  // Worked through for 0xfb, bits 11111011: the first six, 111110, are 62 or '-', and the last
  // two, filled up to 110000, are 48 or 'w'.
  const std::pair<Bytes, const char*> cases[] = {
      {{}, ""}, {{0xfb}, "-w"}, {{0xfb, 0xff}, "-_8"}, {{0xfb, 0xff, 0xbf}, "-_-_"}, {{'f', 'o', 'o', 'b'}, "Zm9vYg"},
  };
  for (const auto& [bytes, text] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(crypto::base64UrlEncode(bytes), text);
    // For the empty text the optional must hold an empty value; an empty optional would mean a
    // refusal.
    EXPECT_EQ(crypto::base64UrlDecode(text), bytes);
  }
  // Padding, the '+' and '/' of plain base64, and spaces are refused. A lone last character
  // carries six bits, too few for a byte. In "-x" the unused low bits are not zero (x is 49,
  // 110001); accepting it would give 0xfb a second spelling beside "-w".
  for (const char* bad : {"Zm9vYg==", "+_8", "/w", "Z", "Zm9vY", "Zm 9v", "-x"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(crypto::base64UrlDecode(bad).has_value());
  }
  Bytes bits = crypto::randomBytes(16);
  EXPECT_EQ(bits.size(), 16u);
  // Two equal draws of 128 random bits are not a practical concern, so equality means the
  // generator repeats itself.
  EXPECT_NE(bits, crypto::randomBytes(16));
}

}  // namespace
