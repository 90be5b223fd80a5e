#pragma once
// The front end's build output, compiled into the program by tools/asset-gen, and the
// answers of the app-page scheme.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app_context/app_page_origin.hpp"

namespace app_context {

// One file of the build output, stored brotli-compressed in the program image.
struct AssetEntry {
  std::string_view key;     // path from the output's root, beginning with "/"; empty: free slot
  std::string_view stored;  // compressed bytes
  std::size_t plainSize;
};

// Constant data: a hash-and-displace perfect hash over the keys (see perfect_hash.hpp).
struct AssetTable {
  std::span<const std::uint32_t> displacements;  // one per bucket
  std::span<const AssetEntry> slots;
  // "'sha256-<base64>'" per script file, in key order. No policy is configured, so it is never applied.
  std::span<const std::string_view> scriptHashes;
};

// The table generated from the front-end build output.
extern const AssetTable frontend_assets;

const AssetEntry* find_asset(const AssetTable& table, std::string_view key);

// Plain bytes of the entry with exactly this key; nothing when absent or when the stored form is damaged.
std::optional<std::string> lookup_asset(const AssetTable& table, std::string_view key);
std::optional<std::string> lookup_asset(std::string_view key);

// A response body: bytes shared, never copied, between the responses that serve the same asset.
class PageBody {
 public:
  PageBody(std::string text = {}) : bytes_(std::make_shared<const std::string>(std::move(text))) {}
  PageBody(const char* text) : PageBody(std::string(text)) {}
  explicit PageBody(std::shared_ptr<const std::string> bytes) : bytes_(std::move(bytes)) {}

  const std::shared_ptr<const std::string>& shared() const { return bytes_; }
  std::string_view view() const { return *bytes_; }
  const char* data() const { return bytes_->data(); }
  std::size_t size() const { return bytes_->size(); }
  std::size_t find(std::string_view text) const { return bytes_->find(text); }

  friend bool operator==(const PageBody& body, std::string_view text) { return body.view() == text; }
  friend std::ostream& operator<<(std::ostream& out, const PageBody& body) { return out << body.view(); }

 private:
  std::shared_ptr<const std::string> bytes_;
};

struct PageResponse {
  int status;
  std::vector<std::pair<std::string, std::string>> headers;
  PageBody body;
};

// Answers the app-page scheme from one table. Each asset is decoded once, at its first request,
// and its bytes then serve every later one. Safe from any thread; the table must outlive it.
class PageServer {
 public:
  explicit PageServer(const AssetTable& table) : table_(table) {}

  // The answer to any request, whatever its method.
  PageResponse serve(std::string_view request_uri);

  // Decodes now every asset a page loads, so that no request waits for it (a damaged one is left
  // for its requests to find). Source maps, which only a debugger asks for, are decoded when asked
  // for: they are most of the table, and decoding them at start would only hold their bytes.
  // May run on another thread while requests are served.
  void decode_ahead();

 private:
  std::shared_ptr<const std::string> decoded(const AssetEntry& entry);

  const AssetTable& table_;
  std::mutex mutex_;
  std::vector<std::pair<const AssetEntry*, std::shared_ptr<const std::string>>> decoded_;
};

// One request, with nothing kept.
PageResponse serve_page(const AssetTable& table, std::string_view request_uri);
// From the front end's table, through one server kept for the life of the process.
PageResponse serve_page(std::string_view request_uri);

}  // namespace app_context
