// Minisign: the first line is a public-key file, the second a signature file (both base64), the
// rest the signed data. A verification that succeeds is confirmed by the signature library on its
// own; a key the fuzzer never saw the secret of accepts no signature at all.
#include <minisign.hpp>

#include <sodium.h>

#include <vector>

#include "fuzz_check.hpp"
#include "fuzz_input.hpp"

namespace {

// A key pair made afresh for this run: nothing the fuzzer writes can be signed by it.
const updater::MinisignPublicKey& unseen_key() {
  static const updater::MinisignPublicKey key = [] {
    FUZZ_CHECK(sodium_init() >= 0);
    updater::MinisignPublicKey made;
    std::array<std::uint8_t, crypto_sign_SECRETKEYBYTES> secret{};
    crypto_sign_keypair(made.key.data(), secret.data());
    randombytes_buf(made.key_id.data(), made.key_id.size());
    return made;
  }();
  return key;
}

bool holds(const std::array<std::uint8_t, 64>& signature, std::span<const std::uint8_t> message,
           const std::array<std::uint8_t, 32>& key) {
  return crypto_sign_verify_detached(signature.data(), message.data(), message.size(), key.data()) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto [key_text, rest] = fuzz::split_line(fuzz::as_text(data, size));
  const auto [signature_text, signed_text] = fuzz::split_line(rest);
  const std::span<const std::uint8_t> signed_data(reinterpret_cast<const std::uint8_t*>(signed_text.data()),
                                                  signed_text.size());
  const auto key = updater::parse_minisign_public_key(key_text);
  const auto signature = updater::parse_minisign_signature(signature_text);
  if (!signature.ok()) return 0;
  const auto& s = signature.value();
  auto stolen_id = unseen_key();
  stolen_id.key_id = s.key_id;
  FUZZ_CHECK(!updater::verify_minisign(unseen_key(), s, signed_data).ok());
  FUZZ_CHECK(!updater::verify_minisign(stolen_id, s, signed_data).ok());
  if (!key.ok() || !updater::verify_minisign(key.value(), s, signed_data).ok()) return 0;

  const auto& k = key.value();
  FUZZ_CHECK(k.key_id == s.key_id);
  std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
  crypto_generichash(digest.data(), digest.size(), signed_data.data(), signed_data.size(), nullptr, 0);
  FUZZ_CHECK(holds(s.signature, s.prehashed ? std::span<const std::uint8_t>(digest) : signed_data, k.key));
  std::vector<std::uint8_t> global(s.signature.begin(), s.signature.end());
  global.insert(global.end(), s.trusted_comment.begin(), s.trusted_comment.end());
  FUZZ_CHECK(holds(s.global_signature, global, k.key));
  return 0;
}
