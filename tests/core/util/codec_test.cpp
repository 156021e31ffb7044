/*
 * Checks the codec helpers: Base64 in a padded standard alphabet and an unpadded URL alphabet,
 * SHA-256 against known digests, and secure_random. Each Base64 case is both encoded and decoded,
 * and decoding must refuse any text but the exact form the encoder would write.
 */
#include "core/util/codec.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace vesh::codec {
namespace {

// Writes each byte as two lowercase hex digits, high nibble first, so 0x3f becomes "3f".
std::string hex(std::span<const std::uint8_t> bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (auto b : bytes) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

std::string text_of(const Bytes& b) { return std::string(b.begin(), b.end()); }

TEST(Base64, EncodesBothAlphabets) {
  struct Case {
    std::string_view bytes, standard, url;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"", "", ""},
           {"f", "Zg==", "Zg"},
           {"fo", "Zm8=", "Zm8"},
           {"foo", "Zm9v", "Zm9v"},
           {"foobar", "Zm9vYmFy", "Zm9vYmFy"},
           {"\xfb\xff\xbf", "+/+/", "-_-_"},
       }) {
    EXPECT_EQ(base64_encode(c.bytes, Base64::Standard), c.standard);
    EXPECT_EQ(base64_encode(c.bytes, Base64::UrlNoPadding), c.url);
    // transform maps the decoded bytes to text only on success, so a failed decode compares
    // unequal to the expected bytes.
    EXPECT_EQ(base64_decode(c.standard, Base64::Standard).transform(text_of), c.bytes);
    EXPECT_EQ(base64_decode(c.url, Base64::UrlNoPadding).transform(text_of), c.bytes);
  }
}

TEST(Base64, DecodingAcceptsOnlyTheCanonicalForm) {
  // Canonical means the one string the encoder itself writes. "Zh==" and "Zm9=" are refused even
  // though they share their leading characters with valid encodings.
  for (std::string_view bad : {"Zg", "Zg=", "Zg===", "Z===", "Zm8", "Zh==", "Zm9=", "Zm 9v", "Zm9v\n", "-_-_", "Zg=a",
                               "=Zg=", "Zm9v===="})
    EXPECT_FALSE(base64_decode(bad, Base64::Standard)) << bad;
  for (std::string_view bad : {"Zg==", "Zh", "Z", "+/+/", "Zm9v="}) EXPECT_FALSE(base64_decode(bad, Base64::UrlNoPadding)) << bad;
}

TEST(Base64, EveryByteValueRoundTrips) {
  Bytes all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<std::uint8_t>(i));
  // Prefixes of 0, 37, 74, ... 222 bytes cover every length remainder modulo 3. Those remainders
  // decide how much padding is written.
  for (std::size_t n = 0; n <= all.size(); n += 37) {
    Bytes part(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(n));
    for (Base64 a : {Base64::Standard, Base64::UrlNoPadding}) EXPECT_EQ(base64_decode(base64_encode(part, a), a), part);
  }
}

TEST(Sha256, KnownDigests) {
  EXPECT_EQ(hex(*sha256("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(hex(*sha256("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(SecureRandom, GivesTheAskedCountAndDiffers) {
  auto a = secure_random(48);
  auto b = secure_random(48);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->size(), 48u);
  EXPECT_NE(*a, *b);
  // Zero bytes gives an empty result, not a failure.
  EXPECT_EQ(secure_random(0)->size(), 0u);
}

}  // namespace
}  // namespace vesh::codec
