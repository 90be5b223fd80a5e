// Serving from the table generated out of the real front-end build output.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app_context/asset_table.hpp"
#include "digest.hpp"

namespace fs = std::filesystem;

namespace {

const fs::path dist = JOTSPARK_FRONTEND_DIST;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return std::move(bytes).str();
}

std::vector<std::string> dist_keys() {
  std::vector<std::string> keys;
  for (const auto& e : fs::recursive_directory_iterator(dist))
    if (e.is_regular_file()) keys.push_back("/" + e.path().lexically_relative(dist).generic_string());
  std::sort(keys.begin(), keys.end());
  return keys;
}

// The hashed name of the script bundle, e.g. "/assets/index-CCGBK6xb.js".
std::string bundle_key() {
  for (const auto& key : dist_keys())
    if (key.starts_with("/assets/index-") && key.ends_with(".js")) return key;
  return {};
}

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

std::string header(const app_context::PageResponse& r, std::string_view name) {
  for (const auto& [k, v] : r.headers)
    if (k == name) return v;
  return {};
}

TEST(FrontendAssets, EveryBuiltFileIsInTheTableByteForByteAndNothingElse) {
  auto keys = dist_keys();
  ASSERT_FALSE(keys.empty()) << dist;
  for (const auto& key : keys) {
    auto plain = app_context::lookup_asset(key);
    ASSERT_TRUE(plain) << key;
    EXPECT_TRUE(*plain == read_file(dist / key.substr(1))) << key << " differs from the file";
  }
  std::size_t used = 0;
  for (const auto& slot : app_context::frontend_assets.slots) used += !slot.key.empty();
  EXPECT_EQ(used, keys.size());
}

TEST(FrontendAssets, NearMissKeysAreRefused) {
  std::string bundle = bundle_key();
  ASSERT_FALSE(bundle.empty());
  const std::string near_misses[] = {"/Index.html", "/index.htm", "index.html", "/index.html/", "//index.html",
                                     "/INDEX.HTML", "/index.html ", std::string("/index.html\0", 12),
                                     replace_all(bundle, "/assets/index-", "/assets/Index-"), bundle + ".gz",
                                     bundle.substr(0, bundle.size() - 1), "/assets", "/", ""};
  for (const auto& key : near_misses) EXPECT_FALSE(app_context::lookup_asset(key)) << testing::PrintToString(key);
}

TEST(FrontendAssets, ScriptHashesCoverEveryScriptInKeyOrder) {
  std::vector<std::string> expected;
  for (const auto& key : dist_keys())
    if (key.ends_with(".js") || key.ends_with(".mjs")) expected.push_back(asset_gen::script_hash_source(read_file(dist / key.substr(1))));
  std::vector<std::string> actual(app_context::frontend_assets.scriptHashes.begin(),
                                  app_context::frontend_assets.scriptHashes.end());
  EXPECT_EQ(actual, expected);
  for (const auto& h : actual) EXPECT_EQ(h.size(), 53u) << h;
}

struct Request {
  std::string uri;     // "{bundle}" stands for the bundle's key
  std::string served;  // key of the file whose bytes come back
  std::string type;
};

TEST(ServePage, AnswersRequestUris) {
  const std::string bundle = bundle_key();
  ASSERT_FALSE(bundle.empty());
  std::string css, map;
  for (const auto& key : dist_keys()) {
    if (key.starts_with("/assets/index-") && key.ends_with(".css")) css = key;
    if (key == bundle + ".map") map = key;
  }
  const Request requests[] = {
      {"app://localhost", "/index.html", "text/html"},
      {"app://localhost/", "/index.html", "text/html"},
      {"app://localhost/index.html", "/index.html", "text/html"},
      {"app://localhost/index", "/index.html", "text/html"},  // name + ".html"
      {"app://localhost/quick-capture", "/index.html", "text/html"},
      {"app://localhost/quick-capture/12", "/index.html", "text/html"},
      {"app://localhost/quick-capture/next/12", "/index.html", "text/html"},
      {"app://localhost/pinned-note/5", "/index.html", "text/html"},
      {"app://localhost/login?code=1#frag", "/index.html", "text/html"},
      {"app://localhost/assets/", "/index.html", "text/html"},  // "/" removed, then the document
      {"app://localhost{bundle}", "{bundle}", "text/javascript"},
      {"app://localhost{bundle}?v=1#top", "{bundle}", "text/javascript"},
      {"app://localhost/%61ssets/" + bundle.substr(8), "{bundle}", "text/javascript"},
      {"app://localhost/assets%2F" + bundle.substr(8), "{bundle}", "text/javascript"},
      {"app://localhost/" + bundle, "{bundle}", "text/javascript"},  // "//assets/…": the name keeps its "/"
      {"app://localhost" + css, css, "text/css"},
      {"app://localhost" + map, map, "text/html"},
      {"app://localhost/128x128.png", "/128x128.png", "image/png"},
      {"app://localhost/manifest.webmanifest", "/manifest.webmanifest", "text/html"},
      {"app://localhost/registerSW.js", "/registerSW.js", "text/javascript"},
      {"app://localhost/sw.js", "/sw.js", "text/javascript"},
      // Names that are no file get the document; its content decides the type, except for ".svg".
      {"app://localhost/missing.css", "/index.html", "text/html"},
      {"app://localhost/missing.js", "/index.html", "text/html"},
      {"app://localhost/missing.svg", "/index.html", "image/svg+xml"},
      {"app://localhost/Index.html", "/index.html", "text/html"},
      {"app://localhost/index.htm", "/index.html", "text/html"},
      {"app://localhost/assets/INDEX" + bundle.substr(13), "/index.html", "text/html"},
      // Not the app-page origin.
      {"https://example.com{bundle}", "/index.html", "text/html"},
      {"app://evil{bundle}", "/index.html", "text/html"},
      {"", "/index.html", "text/html"},
      // Bad input: always the document, never a file outside the table.
      {"app://localhost/../index.html", "/index.html", "text/html"},
      {"app://localhost/%2e%2e/%2e%2e/etc/passwd", "/index.html", "text/html"},
      {"app://localhost/..%2F..%2Fetc%2Fhosts", "/index.html", "text/html"},
      {"app://localhost/%zz", "/index.html", "text/html"},
      {"app://localhost/%4", "/index.html", "text/html"},
      {"app://localhost/%FF%FE%C3", "/index.html", "text/html"},
      {"app://localhost/\xC3\x28\xA0\xA1", "/index.html", "text/html"},
      {"app://localhost/%00", "/index.html", "text/html"},
      {"app://localhost/" + std::string(10000, 'x'), "/index.html", "text/html"},
      {"app://localhost/" + std::string(5000, '/') + "index.html", "/index.html", "text/html"},
  };
  for (const auto& r : requests) {
    std::string uri = replace_all(r.uri, "{bundle}", bundle);
    std::string served = replace_all(r.served, "{bundle}", bundle);
    auto response = app_context::serve_page(uri);
    std::string shown = uri.size() > 80 ? uri.substr(0, 80) + "…" : uri;
    EXPECT_EQ(response.status, 200) << shown;
    EXPECT_EQ(response.headers.size(), 2u) << shown;
    EXPECT_EQ(header(response, "Access-Control-Allow-Origin"), "app://localhost") << shown;
    EXPECT_EQ(header(response, "Content-Type"), r.type) << shown;
    EXPECT_TRUE(response.body == read_file(dist / served.substr(1))) << shown << " did not serve " << served;
  }
}

TEST(ServePage, TheDocumentCarriesNoContentSecurityPolicy) {
  auto response = app_context::serve_page("app://localhost/");
  for (const auto& [name, value] : response.headers) EXPECT_NE(name, "Content-Security-Policy");
  EXPECT_EQ(response.body.find("Content-Security-Policy"), std::string::npos);
}

}  // namespace
