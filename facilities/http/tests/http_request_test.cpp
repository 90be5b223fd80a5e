/*
 * Unit tests of parse_client_config on its own, with no network involved. One test reads a full
 * config and a minimal one and checks every field, including the defaults. The other walks a table
 * of configs that must each fail with an exact message, so any change to an error text has to be
 * made here as well.
 */
#include "http_request.hpp"

#include <gtest/gtest.h>

namespace http {
namespace {

using nlohmann::json;

TEST(ClientConfig, ReadsTheRequestThePageAsksFor) {
  // The lower-case "post" checks upper-casing, and the bytes 0 and 255 check that the byte array
  // passes its ends through whole.
  auto spec = parse_client_config({{"method", "post"},
                                   {"url", "https://proxy.example/v1/pages"},
                                   {"headers", json::array({json::array({"Notion-Version", "2022-06-28"}), json::array({"X-Empty", ""})})},
                                   {"data", {104, 105, 0, 255}},
                                   {"connectTimeout", 1500}});
  ASSERT_TRUE(spec.ok()) << (spec.ok() ? "" : spec.error());
  EXPECT_EQ(spec.value().method, "POST");
  EXPECT_EQ(spec.value().url, "https://proxy.example/v1/pages");
  EXPECT_EQ(spec.value().headers, (Headers{{"Notion-Version", "2022-06-28"}, {"X-Empty", ""}}));
  // The expected string is built with an explicit length of 4 because the literal holds a NUL.
  EXPECT_EQ(spec.value().body, std::string("hi\0\xff", 4));
  EXPECT_EQ(spec.value().connect_timeout, std::chrono::milliseconds(1500));

  // A null "headers" must count as absent, and a text body must come back unchanged.
  auto plain = parse_client_config({{"url", "https://proxy.example/"}, {"data", "{\"a\":1}"}, {"headers", nullptr}});
  ASSERT_TRUE(plain.ok()) << plain.error();
  // The map form must give the same pairs as the array form.
  auto as_map = parse_client_config({{"url", "https://proxy.example/"}, {"headers", {{"Accept", "application/json"}}}});
  ASSERT_TRUE(as_map.ok()) << as_map.error();
  EXPECT_EQ(as_map.value().headers, (Headers{{"Accept", "application/json"}}));
  EXPECT_EQ(plain.value().method, "GET");
  EXPECT_EQ(plain.value().body, "{\"a\":1}");
  EXPECT_FALSE(plain.value().connect_timeout);
}

TEST(ClientConfig, RefusesWhatCouldSmuggleAnotherHeaderOrRequest) {
  struct Case {
    json config;
    std::string error;
  };
  // Each case pairs a config with its exact error. Together they cover CR and LF in the method and
  // in header values in both forms, non-token names, wrong shapes, an out-of-range byte, object
  // data and a negative timeout.
  for (const auto& c : std::vector<Case>{
           {json::array(), "invalid args: `clientConfig` must be an object"},
           {json::object(), "invalid args: `url` must be a string"},
           {{{"url", "https://p/"}, {"method", "GET /x HTTP/1.1\r\nHost: evil"}}, "invalid args: `method` must be an HTTP method"},
           {{{"url", "https://p/"}, {"method", ""}}, "invalid args: `method` must be an HTTP method"},
           {{{"url", "https://p/"}, {"headers", {{"X-A", "1\r\nX-Injected: 2"}}}},
            "invalid args: the value of header `X-A` holds a line break"},
           {{{"url", "https://p/"}, {"headers", json::array({json::array({"X-A", "1\nX-B: 2"})})}},
            "invalid args: the value of header `X-A` holds a line break"},
           {{{"url", "https://p/"}, {"headers", {{"X A", "1"}}}}, "invalid args: header name `X A` is not an HTTP token"},
           {{{"url", "https://p/"}, {"headers", {{"X:A", "1"}}}}, "invalid args: header name `X:A` is not an HTTP token"},
           {{{"url", "https://p/"}, {"headers", json::array({json::array({"X-A"})})}},
            "invalid args: `headers` must be [name, value] pairs or a map of names to values"},
           {{{"url", "https://p/"}, {"headers", {{"X-A", 1}}}},
            "invalid args: `headers` must be [name, value] pairs or a map of names to values"},
           {{{"url", "https://p/"}, {"headers", "X-A: 1"}},
            "invalid args: `headers` must be [name, value] pairs or a map of names to values"},
           {{{"url", "https://p/"}, {"data", {1, 256}}}, "invalid args: `data` must be text or bytes"},
           {{{"url", "https://p/"}, {"data", {{"a", 1}}}}, "invalid args: `data` must be text or bytes"},
           {{{"url", "https://p/"}, {"connectTimeout", -1}}, "invalid args: `connectTimeout` must be a number of milliseconds"},
       }) {
    auto spec = parse_client_config(c.config);
    // A config that parses appears as the empty string, so it fails the comparison. The config is
    // printed to show which case broke.
    EXPECT_EQ(spec.ok() ? "" : spec.error(), c.error) << c.config;
  }
}

}  // namespace
}  // namespace http
