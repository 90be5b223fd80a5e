// Signatures made by the real minisign program with a key pair made for the test.
#include <gtest/gtest.h>

#include <sodium.h>

#include "minisign.hpp"
#include "support/update_fixtures.hpp"

namespace updater {
namespace {

using testing::base64;
using testing::MinisignKeyPair;

// Decodes standard base64 with libsodium. The output buffer is sized to the input, which is always
// enough, and is then trimmed to the decoded length.
std::string decode(const std::string& text) {
  std::string out(text.size(), '\0');
  std::size_t length = 0;
  sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                    &length, nullptr, sodium_base64_VARIANT_ORIGINAL);
  out.resize(length);
  return out;
}

// The signature file's lines, edited, encoded again.
std::string edit_line(const std::string& signature_b64, int line, const std::function<void(std::string&)>& edit) {
  // Splits on newlines so that `line` indexes the file's lines: 0 is the untrusted comment, 1 the
  // signature, 2 the trusted comment and 3 the global signature.
  std::string file = decode(signature_b64);
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < file.size();) {
    std::size_t end = file.find('\n', start);
    lines.push_back(file.substr(start, end - start));
    start = end == std::string::npos ? file.size() : end + 1;
  }
  // at() throws for a line index the file does not have.
  edit(lines.at(line));
  std::string joined;
  // Every line is written back with a newline after it, the last one included.
  for (const auto& l : lines) joined += l + "\n";
  return base64(joined);
}

// Flips a bit of the decoded bytes of a base64 line at `byte`.
void flip_base64_byte(std::string& line, std::size_t byte) {
  // Decodes, flips the lowest bit of one byte and encodes again, so the line stays valid base64
  // and only its decoded content changes.
  std::string bytes = decode(line);
  bytes.at(byte) ^= 0x01;
  line = base64(bytes);
}

class MinisignTest : public ::testing::Test {
 protected:
  // Key pairs are made once per suite. other_keys_ gives a valid key that signed none of the data
  // here.
  static void SetUpTestSuite() {
    keys_ = new MinisignKeyPair();
    other_keys_ = new MinisignKeyPair();
  }
  static void TearDownTestSuite() {
    delete keys_;
    delete other_keys_;
  }

  // Parses both files and then verifies, returning the first error; the table below compares these
  // errors word for word.
  webshell::Result<void> verify(const std::string& pubkey, const std::string& signature,
                                const std::vector<std::uint8_t>& bytes) const {
    auto key = parse_minisign_public_key(pubkey);
    if (!key) return webshell::make_error(key.error());
    auto sig = parse_minisign_signature(signature);
    if (!sig) return webshell::make_error(sig.error());
    return verify_minisign(key.value(), sig.value(), bytes);
  }

  static MinisignKeyPair* keys_;
  static MinisignKeyPair* other_keys_;
  // The signed data: the word "package" and a newline, eight bytes.
  const std::vector<std::uint8_t> data_{'p', 'a', 'c', 'k', 'a', 'g', 'e', '\n'};
};

MinisignKeyPair* MinisignTest::keys_ = nullptr;
MinisignKeyPair* MinisignTest::other_keys_ = nullptr;

TEST_F(MinisignTest, GoodSignaturesOfBothAlgorithmsVerifyAndCarryTheirTrustedComment) {
  // A true `legacy` asks for the "Ed" algorithm over the data itself; false asks for "ED" over its
  // BLAKE2b-512 digest.
  for (const bool legacy : {false, true}) {
    SCOPED_TRACE(legacy ? "Ed (legacy)" : "ED (prehashed)");
    const std::string signature = keys_->sign(data_, "version:1.2.3 platform:linux-x86_64", legacy);
    auto parsed = parse_minisign_signature(signature);
    ASSERT_TRUE(parsed) << parsed.error();
    EXPECT_EQ(parsed.value().prehashed, !legacy);
    EXPECT_EQ(parsed.value().trusted_comment, "version:1.2.3 platform:linux-x86_64");
    auto verified = verify(keys_->public_key_base64(), signature, data_);
    EXPECT_TRUE(verified) << verified.error();
  }
}

TEST_F(MinisignTest, RefusesWhatWasNotSignedByTheTrustedKey) {
  const std::string good = keys_->sign(data_, "version:1.2.3 platform:linux-x86_64");
  const std::string legacy = keys_->sign(data_, "version:1.2.3 platform:linux-x86_64", true);
  std::vector<std::uint8_t> flipped_data = data_;
  // Flipping the lowest bit of the first byte changes the data but keeps its length.
  flipped_data[0] ^= 0x01;

  struct Case {
    const char* name;
    std::string pubkey;
    std::string signature;
    std::vector<std::uint8_t> data;
    const char* error;
  };
  // The decoded signature line holds two algorithm bytes, the 8-byte key id and then the 64-byte
  // signature. So flipping byte 3 changes the key id, byte 20 the signature, and byte 1 the
  // algorithm name.
  const std::vector<Case> cases = {
      {"another key", other_keys_->public_key_base64(), good, data_,
       "the update was signed with another key than the program trusts"},
      {"a flipped byte in the data", keys_->public_key_base64(), good, flipped_data,
       "the update's signature does not match its data"},
      {"a flipped byte in the data, legacy", keys_->public_key_base64(), legacy, flipped_data,
       "the update's signature does not match its data"},
      {"a flipped byte in the signature", keys_->public_key_base64(),
       edit_line(good, 1, [](std::string& l) { flip_base64_byte(l, 20); }), data_,
       "the update's signature does not match its data"},
      {"a key id changed in the signature", keys_->public_key_base64(),
       edit_line(good, 1, [](std::string& l) { flip_base64_byte(l, 3); }), data_,
       "the update was signed with another key than the program trusts"},
      {"an edited trusted comment", keys_->public_key_base64(),
       edit_line(good, 2, [](std::string& l) { l = "trusted comment: version:9.9.9 platform:linux-x86_64"; }), data_,
       "the update signature's trusted comment is not authentic"},
      {"a flipped byte in the global signature", keys_->public_key_base64(),
       edit_line(good, 3, [](std::string& l) { flip_base64_byte(l, 5); }), data_,
       "the update signature's trusted comment is not authentic"},
      {"a truncated signature file", keys_->public_key_base64(), base64(decode(good).substr(0, 60)), data_,
       "the update signature is incomplete"},
      {"a signature line cut short", keys_->public_key_base64(),
       edit_line(good, 1, [](std::string& l) { l = l.substr(0, 40); }), data_, "the update signature is malformed"},
      {"a signature that is not base64", keys_->public_key_base64(), "not base64!", data_,
       "the update signature is not valid base64"},
      {"a signature line that is not base64", keys_->public_key_base64(),
       edit_line(good, 1, [](std::string& l) { l[10] = '*'; }), data_, "the update signature is malformed"},
      {"an unknown algorithm", keys_->public_key_base64(),
       edit_line(good, 1, [](std::string& l) {
         // Replacing the second algorithm byte gives a name that is neither "Ed" nor "ED".
         std::string bytes = decode(l);
         bytes[1] = 'X';
         l = base64(bytes);
       }),
       data_, "the update signature uses an unknown algorithm"},
      {"no untrusted comment", keys_->public_key_base64(),
       edit_line(good, 0, [](std::string& l) { l = "comment: x"; }), data_,
       "the update signature does not start with an untrusted comment"},
      {"a public key that is not base64", "@@@", good, data_, "the update public key is not valid base64"},
      {"a truncated public key", base64("untrusted comment: minisign public key\nRWQA2MRI\n"), good, data_,
       "the update public key is malformed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto verified = verify(c.pubkey, c.signature, c.data);
    ASSERT_FALSE(verified);
    // Errors are compared in full, so the wording of each message is part of what is tested.
    EXPECT_EQ(verified.error(), c.error);
  }
}

}  // namespace
}  // namespace updater
