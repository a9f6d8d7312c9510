#include "platform/io/crypto.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/log.h"

namespace {

using platform::crypto::Bytes;
namespace crypto = platform::crypto;

Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

Bytes fromHex(std::string_view hex) {
  Bytes out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  return out;
}

Bytes fromBase64(std::string_view text) {
  auto decoded = crypto::base64Decode(text);
  EXPECT_TRUE(decoded.has_value()) << text;
  return decoded.value_or(Bytes{});
}

// The app's key material. Cross-checked with OpenSSL 3.0:
//   openssl kdf -keylen 48 -kdfopt digest:SHA1 -kdfopt pass:Wq7rTz3KpLm9XvB2nYd5HsJ8cFg4RtEa -kdfopt salt:u6GhKe2WbN7qZs4DfTx9LpC3yRm8VaQj -kdfopt iter:1000 PBKDF2
// The first 32 bytes are the AES key, the last 16 the IV.
constexpr const char* kPassword = "Wq7rTz3KpLm9XvB2nYd5HsJ8cFg4RtEa";
constexpr const char* kSalt = "u6GhKe2WbN7qZs4DfTx9LpC3yRm8VaQj";
constexpr const char* kKeyHex = "c07e53ed7797923c697de428b70fc6a8187d8a8e322838e85da922a0978bca2f";
constexpr const char* kIvHex = "c38a66cbeee4780f02c51cfa6ab9bbae";

// 36 bytes of UTF-8: e-acute, an en dash, a football and two CJK characters.
const std::string kNonAscii = "D\xC3\xA9" "fense \xE2\x80\x93 Goal Shooter \xE2\x9A\xBD \xE5\xBE\x97\xE5\x88\x86";

struct LogCapture {
  int errors = 0;
  int handle = platform::log::addSink([this](platform::log::Level level, const std::string&) {
    if (level == platform::log::Level::Error) ++errors;
  });
  ~LogCapture() { platform::log::removeSink(handle); }
};

TEST(CryptoBase64, MatchesKnownEncodingsAndRoundTrips) {
  // RFC 4648 section 10; each also checked with: printf '%s' "$s" | openssl base64 -A
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [plain, encoded] : cases) {
    SCOPED_TRACE(plain);
    EXPECT_EQ(crypto::base64Encode(bytesOf(plain)), encoded);
    EXPECT_EQ(crypto::base64Decode(encoded), bytesOf(plain));
  }
}

TEST(CryptoBase64, EveryByteValueRoundTripsOnOneLine) {
  Bytes all;
  for (int i = 0; i < 256 * 3 + 1; ++i) all.push_back(static_cast<std::uint8_t>((i * 7) & 0xFF));
  const std::string text = crypto::base64Encode(all);
  EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos);
  EXPECT_EQ(text.size() % 4, 0u);
  EXPECT_EQ(crypto::base64Decode(text), all);
}

TEST(CryptoBase64, MalformedInputIsRejected) {
  const std::string cases[] = {
      "Zg",         // length not a multiple of 4
      "Zg=",        // padding cut short
      "Zm9*",       // character outside the alphabet
      "Z===",       // too much padding
      "====",       // padding only
      "Zg==Zg==",   // padding in the middle
      "Zg=a",       // data after padding
      "=Zm9",       // padding first
      "Zm9-",       // URL-safe alphabet is not accepted
      "Zm9_",
      "Zm9v\n",     // newline
      " Zm9",       // whitespace
      std::string("Zm9\0", 4),  // embedded NUL
      "Zm9\xC3",    // non-ASCII byte
      "Zh==",       // non-zero bits after the last byte (canonical is "Zg==")
      "Zm9=",       // same with one padding character (canonical is "Zm8=")
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(testing::PrintToString(text));
    EXPECT_EQ(crypto::base64Decode(text), std::nullopt);
  }
}

TEST(CryptoPbkdf2, MatchesKnownVectors) {
  // RFC 6070 test case 1; also: openssl kdf -keylen 20 -kdfopt digest:SHA1 -kdfopt pass:password
  //   -kdfopt salt:salt -kdfopt iter:1 PBKDF2
  EXPECT_EQ(crypto::pbkdf2HmacSha1("password", bytesOf("salt"), 1, 20),
            fromHex("0c60c80f961f0e71f3a9b524af6012062fe037a6"));

  Bytes keyAndIv = fromHex(kKeyHex);
  Bytes iv = fromHex(kIvHex);
  keyAndIv.insert(keyAndIv.end(), iv.begin(), iv.end());
  EXPECT_EQ(crypto::pbkdf2HmacSha1(kPassword, bytesOf(kSalt), 1000, 48), keyAndIv);
}

TEST(CryptoPbkdf2, InvalidIterationCountGivesNoKeyAndAnError) {
  for (int iterations : {0, -5}) {
    LogCapture log;
    EXPECT_TRUE(crypto::pbkdf2HmacSha1(kPassword, bytesOf(kSalt), iterations, 48).empty());
    EXPECT_EQ(log.errors, 1);
  }
}

class CryptoAes : public testing::Test {
 protected:
  const Bytes key = fromHex(kKeyHex);
  const Bytes iv = fromHex(kIvHex);
};

// Each produced with: printf '%s' "<plain>" | openssl enc -aes-256-cbc -K <kKeyHex> -iv <kIvHex> -base64 -A
TEST_F(CryptoAes, EncryptsLikeOpensslAndDecryptsBack) {
  ASSERT_EQ(kNonAscii.size(), 36u);  // the source was read as UTF-8
  const std::pair<std::string, const char*> cases[] = {
      {"", "oRYR3886SsYD5cIq0S6OHA=="},
      {"0123456789abcdef", "dsAHKECmGw61XPv1xIxpj6Rn85d2FmhmrWrU9oipC20="},  // a whole block of padding
      {R"({"home":12,"away":9,"quarter":3})", "xe4AGsRMFVglh7cgmnc6pqu3touj/C3MqHSu0iHkMy7nnXmkyRRsLKTj5YDULMih"},
      {kNonAscii, "895jUxaV6yRsVF1QZW94o+tgoJDKRBNsepYimuONTWWThmnCWx4cEK37UUAg/pec"},
  };
  for (const auto& [plain, expected] : cases) {
    SCOPED_TRACE(plain);
    const Bytes cipher = crypto::aes256CbcEncrypt(key, iv, bytesOf(plain));
    EXPECT_EQ(crypto::base64Encode(cipher), expected);
    EXPECT_EQ(crypto::aes256CbcDecrypt(key, iv, fromBase64(expected)), bytesOf(plain));
  }
}

TEST_F(CryptoAes, EmptyTextIsOnePaddingBlock) {
  const std::string text = crypto::base64Encode(crypto::aes256CbcEncrypt(key, iv, {}));
  EXPECT_EQ(text.size(), 24u);
  auto back = crypto::aes256CbcDecrypt(key, iv, fromBase64(text));
  ASSERT_TRUE(back.has_value());
  EXPECT_TRUE(back->empty());
}

TEST_F(CryptoAes, BadPaddingOrLengthIsRejected) {
  Bytes flippedIv = iv;
  flippedIv[15] ^= 0x01;  // turns the padding byte of a one-block message from 0x10 into 0x11
  Bytes flippedBlock = fromBase64("dsAHKECmGw61XPv1xIxpj6Rn85d2FmhmrWrU9oipC20=");
  flippedBlock[15] ^= 0x01;  // the same for the full padding block that follows

  const std::pair<const char*, Bytes> cases[] = {
      // printf '0123456789abcde\0' | openssl enc -aes-256-cbc -nopad -K .. -iv .. -base64 -A  (pad byte 0)
      {"zero padding byte", fromBase64("1Sw6Z9KDnW0tdz9cnpL3dw==")},
      // printf '0123456789abc\3\3\2' | openssl enc -aes-256-cbc -nopad ...  (inconsistent padding)
      {"inconsistent padding", fromBase64("+vli7Dg3EtFaPZZhRGlCVg==")},
      {"padding byte above 16", flippedBlock},
      {"empty", Bytes{}},
      {"15 bytes", Bytes(15, 0x41)},
      {"17 bytes", Bytes(17, 0x41)},
  };
  for (const auto& [name, cipher] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(crypto::aes256CbcDecrypt(key, iv, cipher), std::nullopt);
  }
  EXPECT_EQ(crypto::aes256CbcDecrypt(key, flippedIv, fromBase64("oRYR3886SsYD5cIq0S6OHA==")), std::nullopt);
}

TEST_F(CryptoAes, WrongKeyOrIvSizeFailsWithAnError) {
  const Bytes plain = bytesOf("score");
  const Bytes cipher = crypto::aes256CbcEncrypt(key, iv, plain);
  const std::pair<Bytes, Bytes> badPairs[] = {
      {Bytes(16, 1), iv}, {Bytes(33, 1), iv}, {Bytes{}, iv}, {key, Bytes(8, 1)}, {key, Bytes(32, 1)}};
  for (const auto& [badKey, badIv] : badPairs) {
    SCOPED_TRACE(testing::Message() << badKey.size() << "-byte key, " << badIv.size() << "-byte IV");
    LogCapture log;
    EXPECT_TRUE(crypto::aes256CbcEncrypt(badKey, badIv, plain).empty());
    EXPECT_EQ(crypto::aes256CbcDecrypt(badKey, badIv, cipher), std::nullopt);
    EXPECT_EQ(log.errors, 2);
  }
}

TEST_F(CryptoAes, LargeBinaryRoundTrip) {
  Bytes plain(100000);
  for (std::size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<std::uint8_t>((i * 131) ^ (i >> 7));
  const Bytes cipher = crypto::aes256CbcEncrypt(key, iv, plain);
  EXPECT_EQ(cipher.size(), (plain.size() / 16 + 1) * 16);
  EXPECT_EQ(crypto::aes256CbcDecrypt(key, iv, cipher), plain);
  EXPECT_EQ(crypto::base64Decode(crypto::base64Encode(cipher)), cipher);
}

}  // namespace
