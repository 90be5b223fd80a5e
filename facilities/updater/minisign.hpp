#pragma once
// Verification of minisign signatures: a public-key file and a signature file, both handed over
// as base64 of their text, checked with Ed25519 over the data ("Ed") or over its BLAKE2b-512
// digest ("ED"), plus the global signature that binds the trusted comment.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include <webshell/result.hpp>

namespace updater {

struct MinisignPublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

struct MinisignSignature {
  bool prehashed = false;  // "ED": the signature covers the BLAKE2b-512 digest of the data
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;  // the text after "trusted comment: "
  std::array<std::uint8_t, 64> global_signature{};
};

// `base64_file`: base64 of the public-key file's text (an untrusted comment line and the key line).
webshell::Result<MinisignPublicKey> parse_minisign_public_key(std::string_view base64_file);

// `base64_file`: base64 of the signature file's text (untrusted comment, signature, trusted
// comment, global signature).
webshell::Result<MinisignSignature> parse_minisign_signature(std::string_view base64_file);

// Succeeds only when the key ids match, the signature holds over `data` and the global signature
// holds over the signature and the trusted comment. On success the trusted comment is authentic.
webshell::Result<void> verify_minisign(const MinisignPublicKey& key, const MinisignSignature& signature,
                                       std::span<const std::uint8_t> data);

}  // namespace updater
