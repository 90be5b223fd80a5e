#pragma once
#include <string>
#include <string_view>

namespace asset_gen {

// SHA-256 of the bytes, in standard base64 with padding (44 characters).
std::string sha256_base64(std::string_view bytes);

// The content-security-policy source expression of a script: "'sha256-<base64>'".
std::string script_hash_source(std::string_view script);

}  // namespace asset_gen
