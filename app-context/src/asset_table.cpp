/*
 * Finds, decompresses and serves the compressed front-end assets. find_asset locates an entry
 * through the perfect hash, lookup_asset decompresses it with brotli, and PageServer caches each
 * decoded asset behind a mutex and turns a request URI into a response.
 */
#include "app_context/asset_table.hpp"

#include <brotli/decode.h>

#include <array>

#include "app_context/content_type.hpp"
#include "app_context/page_path.hpp"
#include "app_context/perfect_hash.hpp"
#include "app_context/utf8.hpp"

namespace app_context {

const AssetEntry* find_asset(const AssetTable& table, std::string_view key) {
  if (table.slots.empty() || table.displacements.empty()) return nullptr;
  std::uint32_t displacement = table.displacements[asset_bucket(key, table.displacements.size())];
  const AssetEntry& entry = table.slots[asset_slot(key, displacement, table.slots.size())];
  // The hash sends any key, present or not, to some slot, so the stored key must still be
  // compared; an empty key marks a free slot and never matches.
  return !entry.key.empty() && entry.key == key ? &entry : nullptr;
}

std::optional<std::string> lookup_asset(const AssetTable& table, std::string_view key) {
  const AssetEntry* entry = find_asset(table, key);
  if (!entry) return std::nullopt;
  // Each request gets its own buffer of the recorded plain size; a stream that does not fill it
  // exactly is damaged.
  std::string plain(entry->plainSize, '\0');
  std::size_t size = plain.size();
  auto result = BrotliDecoderDecompress(entry->stored.size(), reinterpret_cast<const std::uint8_t*>(entry->stored.data()),
                                        &size, reinterpret_cast<std::uint8_t*>(plain.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS || size != entry->plainSize) return std::nullopt;
  return plain;
}

std::optional<std::string> lookup_asset(std::string_view key) { return lookup_asset(frontend_assets, key); }

std::shared_ptr<const std::string> PageServer::decoded(const AssetEntry& entry) {
  {
    std::lock_guard lock(mutex_);
    for (const auto& [known, bytes] : decoded_) {
      if (known == &entry) return bytes;
    }
  }
  // Decompression runs outside the lock, so one large asset does not hold up other requests. Two
  // threads can decode the same entry together; the recheck under the lock keeps whichever copy
  // was stored first, so every caller shares one buffer.
  std::optional<std::string> plain = lookup_asset(table_, entry.key);
  // A damaged entry is never cached, so each later request decodes it again and gets nullptr
  // again.
  if (!plain) return nullptr;
  // Documents are served as valid UTF-8.
  auto bytes = std::make_shared<const std::string>(entry.key.ends_with(".html") ? to_valid_utf8(*plain)
                                                                                : std::move(*plain));
  std::lock_guard lock(mutex_);
  for (const auto& [known, kept] : decoded_) {
    if (known == &entry) return kept;  // another thread was quicker
  }
  decoded_.emplace_back(&entry, bytes);
  return bytes;
}

void PageServer::decode_ahead() {
  for (const AssetEntry& entry : table_.slots) {
    if (!entry.key.empty() && !entry.key.ends_with(".map")) (void)decoded(entry);
  }
}

PageResponse PageServer::serve(std::string_view request_uri) {
  std::string name = page_name_from_uri(request_uri);
  // Any path that names no file gets the document: the front end picks its view from the path.
  const std::array<std::string, 4> candidates = {name, name + ".html", name + "/index.html", "index.html"};
  for (const std::string& candidate : candidates) {
    std::string key = candidate.starts_with('/') ? candidate : "/" + candidate;
    const AssetEntry* entry = find_asset(table_, key);
    std::shared_ptr<const std::string> bytes = entry ? decoded(*entry) : nullptr;
    if (!bytes) continue;
    // The type comes from the requested name and the bytes, not from the candidate that matched.
    std::string type(content_type_for(name, *bytes));
    return {200, {{"Access-Control-Allow-Origin", std::string(app_page_origin)}, {"Content-Type", std::move(type)}},
            PageBody(std::move(bytes))};
  }
  // Reached only when even index.html is missing or damaged.
  return {500,
          {{"Access-Control-Allow-Origin", std::string(app_page_origin)}, {"Content-Type", "text/plain"}},
          "asset not found: " + name};
}

PageResponse serve_page(const AssetTable& table, std::string_view request_uri) {
  return PageServer(table).serve(request_uri);
}

PageResponse serve_page(std::string_view request_uri) {
  // A function-local static is constructed on the first call, and its cache lasts for the process.
  static PageServer server(frontend_assets);
  return server.serve(request_uri);
}

}  // namespace app_context
