#include "digest.hpp"

#include <sodium.h>

namespace asset_gen {

// Hashes bytes with libsodium's SHA-256 and encodes the 32-byte digest as padded standard base64,
// which script_hash_source quotes as a policy source.
std::string sha256_base64(std::string_view bytes) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  // The encoded length counts the terminating zero, so text converts straight to a string.
  char text[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(text, sizeof text, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
  return text;
}

std::string script_hash_source(std::string_view script) { return "'sha256-" + sha256_base64(script) + "'"; }

}  // namespace asset_gen
