// Look-up and serving rules that the real build output cannot show: damaged entries, a missing
// document, text that is not UTF-8.
#include "app_context/asset_table.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "fixture_table.hpp"

namespace {

using asset_gen::FixtureTable;

const std::string document = "<!doctype html><title>doc</title>";

std::string header(const app_context::PageResponse& r, std::string_view name) {
  for (const auto& [k, v] : r.headers)
    if (k == name) return v;
  return {};
}

TEST(LookupAsset, ADamagedStoredFormCountsAsMissing) {
  FixtureTable fixture({{"/index.html", document}, {"/page.html", "<p>page</p>"}, {"/a.js", "let a = 1;"}});
  fixture.entry("/page.html").stored.remove_suffix(2);  // truncated stream
  auto& script = fixture.entry("/a.js");
  script.plainSize += 1;  // recorded size no longer matches what the stream holds

  EXPECT_FALSE(app_context::lookup_asset(fixture.table(), "/page.html"));
  EXPECT_FALSE(app_context::lookup_asset(fixture.table(), "/a.js"));
  EXPECT_EQ(app_context::lookup_asset(fixture.table(), "/index.html"), document);

  // The look-up order moves on past the damaged entry to the document.
  auto response = app_context::serve_page(fixture.table(), "app://localhost/page");
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.body, document);
}

TEST(LookupAsset, EntriesAreFoundInTheirLookUpOrder) {
  FixtureTable fixture({{"/index.html", document},
                        {"/settings", "bare"},
                        {"/help.html", "<p>help</p>"},
                        {"/guide/index.html", "<p>guide</p>"}});
  const std::pair<const char*, std::string> cases[] = {
      {"app://localhost/settings", "bare"},
      {"app://localhost/help", "<p>help</p>"},
      {"app://localhost/guide", "<p>guide</p>"},
      {"app://localhost/guide/", "<p>guide</p>"},
      {"app://localhost/nothing", document},
  };
  for (const auto& [uri, body] : cases) EXPECT_EQ(app_context::serve_page(fixture.table(), uri).body, body) << uri;
}

TEST(ServePage, WithoutAUsableDocumentTheAnswerIs500) {
  FixtureTable without(std::vector<asset_gen::AssetFile>{{"/a.js", "x"}});
  FixtureTable damaged(std::vector<asset_gen::AssetFile>{{"/index.html", document}});
  damaged.entry("/index.html").stored = "garbage";
  for (const FixtureTable* fixture : {&without, &damaged}) {
    auto response = app_context::serve_page(fixture->table(), "app://localhost/quick-capture/12?x#y");
    EXPECT_EQ(response.status, 500);
    EXPECT_EQ(header(response, "Content-Type"), "text/plain");
    EXPECT_EQ(header(response, "Access-Control-Allow-Origin"), "app://localhost");
    EXPECT_EQ(response.body, "asset not found: quick-capture/12");
  }
  EXPECT_EQ(app_context::serve_page(without.table(), "app://localhost").body, "asset not found: index.html");
  EXPECT_EQ(app_context::serve_page(without.table(), "app://localhost/a.js").status, 200);
}

TEST(ServePage, HtmlFilesAreDeliveredAsValidUtf8AndOtherFilesUnchanged) {
  const std::string broken = "<p>caf\xC3</p>\xFF";
  FixtureTable fixture({{"/index.html", document}, {"/bad.html", broken}, {"/bad.txt", broken}});
  EXPECT_EQ(app_context::serve_page(fixture.table(), "app://localhost/bad.html").body,
            "<p>caf\xEF\xBF\xBD</p>\xEF\xBF\xBD");
  EXPECT_EQ(app_context::serve_page(fixture.table(), "app://localhost/bad").body, "<p>caf\xEF\xBF\xBD</p>\xEF\xBF\xBD");
  auto text = app_context::serve_page(fixture.table(), "app://localhost/bad.txt");
  EXPECT_EQ(text.body, broken);
  EXPECT_EQ(header(text, "Content-Type"), "text/html");  // it begins with "<p>"
}

TEST(PageServer, EachAssetIsDecodedOnceAndItsBytesServeEveryLaterRequest) {
  FixtureTable fixture({{"/index.html", document}, {"/a.js", "let a = 1;"}, {"/broken.js", "let b;"}});
  fixture.entry("/broken.js").stored = "garbage";
  app_context::PageServer server(fixture.table());

  auto first = server.serve("app://localhost/quick-capture");
  auto again = server.serve("app://localhost/settings?x#y");
  EXPECT_EQ(first.body, document);
  EXPECT_EQ(first.body.shared(), again.body.shared()) << "the same bytes, not a copy";
  EXPECT_EQ(header(again, "Content-Type"), "text/html");
  auto script = server.serve("app://localhost/a.js");
  EXPECT_EQ(script.body, "let a = 1;");
  EXPECT_EQ(header(script, "Content-Type"), "text/javascript");
  EXPECT_NE(script.body.shared(), first.body.shared());

  // A damaged entry is never kept: every request moves on to the document again.
  for (int i = 0; i < 2; ++i) EXPECT_EQ(server.serve("app://localhost/broken.js").body.shared(), first.body.shared());
}

TEST(PageServer, AssetsDecodedAheadServeTheRequestsThatFollow) {
  FixtureTable fixture({{"/index.html", document},
                        {"/a.js", "let a = 1;"},
                        {"/a.js.map", R"({"version":3})"},
                        {"/broken.js", "let b;"}});
  fixture.entry("/broken.js").stored = "garbage";
  app_context::PageServer server(fixture.table());
  // Requests served while the decoding runs on another thread get the same bytes.
  std::thread ahead([&server] { server.decode_ahead(); });
  auto during = server.serve("app://localhost/a.js");
  ahead.join();
  EXPECT_EQ(during.body, "let a = 1;");

  // Damaged from now on: what is served was decoded before.
  fixture.entry("/index.html").stored = "garbage";
  fixture.entry("/a.js").stored = "garbage";
  fixture.entry("/a.js.map").stored = "garbage";
  EXPECT_EQ(server.serve("app://localhost/").body, document);
  EXPECT_EQ(server.serve("app://localhost/a.js").body.shared(), during.body.shared());
  // The source map was left to its requests: decoded only now, it is found damaged.
  EXPECT_EQ(server.serve("app://localhost/a.js.map").body, document);
  // The damaged entry was not kept: its requests still get the document.
  EXPECT_EQ(server.serve("app://localhost/broken.js").body, document);
}

}  // namespace
