/*
 * Parses minisign public keys and signatures that arrive as base64 of the whole file, with each
 * payload line base64 again inside, and checks them with libsodium's Ed25519. A key's second line
 * holds "Ed", an 8-byte key id and a 32-byte key. A signature file has the untrusted comment, the
 * signature line ("Ed" for plain data or "ED" for a BLAKE2b-512 prehash, then the key id and 64
 * signature bytes), the trusted comment and a 64-byte global signature. verify_minisign checks the
 * key id, then the data signature, then the global signature over the signature bytes and the
 * trusted comment.
 */
#include "minisign.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include <sodium.h>

namespace updater {
namespace {

using webshell::make_error;

constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";

// A function-local static runs sodium_init once, even across threads, and caches the result; a
// negative return means the library cannot be used.
bool sodium_ready() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text) {
  // Each 4 characters give at most 3 bytes, plus 3 spare bytes; for example 56 characters give a
  // 45-byte buffer, later trimmed to `length`.
  std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
  std::size_t length = 0;
  const char* end = nullptr;
  // No characters are set to be ignored, and `end` must reach the end of the text, so whitespace
  // or trailing junk fails.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  out.resize(length);
  return out;
}

// The file's lines without their line ends ("\n" or "\r\n"); a last empty line is dropped.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  // For example "a\r\nb\n" gives {"a", "b"}: after the last newline the text is empty, so the loop
  // ends without adding an empty line.
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// `text` owns the decoded bytes and the returned views point into it, so each caller keeps its own
// string alive while it uses the lines. `count` is the minimum number of lines.
webshell::Result<std::vector<std::string_view>> file_lines(std::string_view base64_file, std::string& text,
                                                           std::size_t count, std::string_view what) {
  auto decoded = decode_base64(base64_file);
  if (!decoded) return make_error(std::string(what) + " is not valid base64");
  text.assign(decoded->begin(), decoded->end());
  auto lines = lines_of(text);
  if (lines.size() < count) return make_error(std::string(what) + " is incomplete");
  if (!lines[0].starts_with(kUntrustedPrefix)) {
    return make_error(std::string(what) + " does not start with an untrusted comment");
  }
  return lines;
}

// Copies exactly N bytes, so callers check the source size first.
template <std::size_t N>
void copy_into(std::array<std::uint8_t, N>& target, const std::uint8_t* from) {
  std::copy(from, from + N, target.begin());
}

}  // namespace

webshell::Result<MinisignPublicKey> parse_minisign_public_key(std::string_view base64_file) {
  std::string text;
  auto lines = file_lines(base64_file, text, 2, "the update public key");
  if (!lines) return make_error(lines.error());
  auto key_line = decode_base64(lines.value()[1]);
  // 42 bytes: the two algorithm bytes, the 8-byte key id, then the 32-byte key at offset 10.
  if (!key_line || key_line->size() != 2 + 8 + 32) return make_error("the update public key is malformed");
  if ((*key_line)[0] != 'E' || (*key_line)[1] != 'd') {
    return make_error("the update public key is not an Ed25519 minisign key");
  }
  MinisignPublicKey key;
  copy_into(key.key_id, key_line->data() + 2);
  copy_into(key.key, key_line->data() + 10);
  return key;
}

webshell::Result<MinisignSignature> parse_minisign_signature(std::string_view base64_file) {
  std::string text;
  auto lines = file_lines(base64_file, text, 4, "the update signature");
  if (!lines) return make_error(lines.error());
  const auto& l = lines.value();
  auto signature_line = decode_base64(l[1]);
  // 74 bytes: the algorithm, the 8-byte key id at offset 2, then the 64-byte signature at offset
  // 10.
  if (!signature_line || signature_line->size() != 2 + 8 + 64) return make_error("the update signature is malformed");
  MinisignSignature signature;
  const std::string_view algorithm(reinterpret_cast<const char*>(signature_line->data()), 2);
  if (algorithm == "ED") {
    signature.prehashed = true;
  } else if (algorithm != "Ed") {
    return make_error("the update signature uses an unknown algorithm");
  }
  copy_into(signature.key_id, signature_line->data() + 2);
  copy_into(signature.signature, signature_line->data() + 10);
  if (!l[2].starts_with(kTrustedPrefix)) return make_error("the update signature has no trusted comment");
  // The rest of the line after the prefix is kept; the global signature is what makes it
  // trustworthy.
  signature.trusted_comment = std::string(l[2].substr(kTrustedPrefix.size()));
  auto global = decode_base64(l[3]);
  if (!global || global->size() != 64) return make_error("the update signature's global signature is malformed");
  copy_into(signature.global_signature, global->data());
  return signature;
}

webshell::Result<void> verify_minisign(const MinisignPublicKey& key, const MinisignSignature& signature,
                                       std::span<const std::uint8_t> data) {
  if (!sodium_ready()) return make_error("the signature library could not start");
  // A signature made with another key is rejected before any cryptographic work.
  if (key.key_id != signature.key_id) {
    return make_error("the update was signed with another key than the program trusts");
  }
  // For prehashed signatures the signed message is the unkeyed 64-byte BLAKE2b digest of the data,
  // not the data itself.
  std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
  std::span<const std::uint8_t> signed_bytes = data;
  if (signature.prehashed) {
    crypto_generichash(digest.data(), digest.size(), data.data(), data.size(), nullptr, 0);
    signed_bytes = digest;
  }
  if (crypto_sign_verify_detached(signature.signature.data(), signed_bytes.data(), signed_bytes.size(),
                                  key.key.data()) != 0) {
    return make_error("the update's signature does not match its data");
  }
  // The global message is the 64 signature bytes followed by the trusted comment. Verifying it
  // binds the comment to this signature, so the comment cannot be moved to another signature.
  std::vector<std::uint8_t> global_message(signature.signature.begin(), signature.signature.end());
  global_message.insert(global_message.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
  if (crypto_sign_verify_detached(signature.global_signature.data(), global_message.data(), global_message.size(),
                                  key.key.data()) != 0) {
    return make_error("the update signature's trusted comment is not authentic");
  }
  return {};
}

}  // namespace updater
