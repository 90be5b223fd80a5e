#include "app_context/content_type.hpp"

#include <gtest/gtest.h>

namespace {

using namespace std::string_literals;

const std::string png_bytes("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);

struct Case {
  const char* name;
  std::string bytes;
  const char* type;
};

TEST(ContentTypeFor, TheContentDecidesBeforeTheExtension) {
  const Case cases[] = {
      {"128x128.png", png_bytes, "image/png"},
      {"icon.txt", png_bytes, "image/png"},
      {"missing.css", "<!doctype html>\n<html lang=\"en\">", "text/html"},
      {"x.js", "  \n\t<!DOCTYPE HTML>", "text/html"},
      {"x.js", "<HTML>", "text/html"},
      {"x.js", "<script src=a.js>", "text/html"},
      {"x.js", "<p>", "text/html"},
      {"x.js", "<!-- note -->", "text/html"},
      {"x.json", "{\"a\":1}", "application/json"},
      {"photo.bin", "\xFF\xD8\xFF\xE0", "image/jpeg"},
      {"anim.bin", "GIF89a....", "image/gif"},
      {"pic.bin", "RIFF\x10\0\0\0WEBPVP8 "s, "image/webp"},
      {"a.ico", std::string("\0\0\1\0\1\0", 6), "image/x-icon"},
      {"clip.bin", std::string("\0\0\0\x18" "ftypmp42", 12), "video/mp4"},
  };
  for (const auto& c : cases) EXPECT_EQ(app_context::content_type_for(c.name, c.bytes), c.type) << c.name;
}

TEST(ContentTypeFor, NearMissesOfSignaturesFallToTheExtension) {
  const Case cases[] = {
      {"x.js", "<pre>", "text/javascript"},         // "<p" must end the tag name
      {"x.js", "<a", "text/javascript"},            // nothing after the tag name
      {"x.js", "export const html = '<html>'", "text/javascript"},
      {"x.css", "\x89PNG\r\n", "text/css"},         // incomplete signature
      {"x.bin", "RIFF\x10\0\0\0WAVE"s, "application/octet-stream"},
      {"notes.txt", "plain words", "text/plain"},
  };
  for (const auto& c : cases) EXPECT_EQ(app_context::content_type_for(c.name, c.bytes), c.type) << c.name;
}

TEST(ContentTypeFor, SvgNamesAreNotSniffed) {
  EXPECT_EQ(app_context::content_type_for("missing.svg", "<!doctype html>"), "image/svg+xml");
  EXPECT_EQ(app_context::content_type_for("icon.svg", png_bytes), "image/svg+xml");
  EXPECT_EQ(app_context::content_type_for("svg", "<html>"), "text/html");  // no ".svg" ending
}

TEST(ContentTypeFor, ExtensionTable) {
  const std::pair<const char*, const char*> cases[] = {
      {"a.bin", "application/octet-stream"}, {"a.css", "text/css"}, {"a.less", "text/css"},
      {"a.sass", "text/css"}, {"a.styl", "text/css"}, {"a.csv", "text/csv"}, {"a.html", "text/html"},
      {"a.ico", "image/vnd.microsoft.icon"}, {"a.js", "text/javascript"}, {"a.mjs", "text/javascript"},
      {"a.json", "application/json"}, {"a.jsonld", "application/ld+json"}, {"a.mp4", "video/mp4"},
      {"a.rtf", "application/rtf"}, {"a.svg", "image/svg+xml"}, {"a.txt", "text/plain"},
      {"a.JS", "text/javascript"}, {"a.js.map", "text/html"}, {"manifest.webmanifest", "text/html"},
      {"quick-capture/12", "text/html"}, {"js", "text/javascript"},  // a name without "." is its own extension
      {"archive.tar.gz", "text/html"}, {"", "text/html"}, {"a.", "text/html"},
  };
  for (const auto& [name, type] : cases) EXPECT_EQ(app_context::content_type_for(name, "x"), type) << name;
}

}  // namespace
