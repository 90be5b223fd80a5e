/*
 * Checks sha256_base64 against known digests and that script_hash_source quotes it as a policy
 * source.
 */
#include "digest.hpp"

#include <gtest/gtest.h>

namespace {

// FIPS 180-2 test vectors, base64 of the digest.
TEST(Digest, Sha256Base64MatchesKnownVectors) {
  EXPECT_EQ(asset_gen::sha256_base64(""), "47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=");
  EXPECT_EQ(asset_gen::sha256_base64("abc"), "ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0=");
}

TEST(Digest, ScriptHashSourceIsTheQuotedPolicyExpression) {
  std::string source = asset_gen::script_hash_source("abc");
  EXPECT_EQ(source, "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='");
  // 8 characters of "'sha256-", 44 of base64 and a closing quote make 53.
  EXPECT_EQ(source.size(), 53u);
}

}  // namespace
