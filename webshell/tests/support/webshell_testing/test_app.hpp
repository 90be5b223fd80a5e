#pragma once
// The whole shell core on the fake platform, with a context of the test's choosing or a small one
// carrying the program's authorisation table.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <app_context/app_context.hpp>
#include <webshell/app_builder.hpp>
#include <webshell_testing/fake_platform.hpp>

namespace webshell::testing {

inline app_context::WindowSettings window_settings(const std::string& label, const std::string& url = "index.html") {
  app_context::WindowSettings settings;
  settings.label = label;
  settings.url = url;
  return settings;
}

// A context whose declared windows have these labels ("main" loads "index.html", the others
// "/<label>").
inline app_context::AppContext test_context(const std::vector<std::string>& labels) {
  app_context::AppContext context{};
  context.config.appName = "Jotspark";
  context.config.appIdentifier = "com.jotspark.test";
  for (const auto& label : labels) {
    context.config.declaredWindows.push_back(window_settings(label, label == "main" ? "index.html" : "/" + label));
  }
  context.authorisation = app_context::build_authorisation_table("http://127.0.0.1:9");
  return context;
}

struct TestApp {
  FakePlatform* platform;
  std::unique_ptr<App> app;

  FakeWindowState& window(const std::string& label) {
    auto state = platform->window(label);
    EXPECT_TRUE(state) << "no window " << label;
    return *state;
  }
  // Runs the loop once: the declared windows are created and the set-up hook runs.
  void start(App::RunEventHandler on_run_event = {}) { app->run(std::move(on_run_event)); }
};

// Not yet started; a failed build fails the test and throws.
inline TestApp build_app_with_context(AppBuilder builder, app_context::AppContext context) {
  auto platform = std::make_unique<FakePlatform>();
  FakePlatform* raw = platform.get();
  auto built = builder.build(std::move(context), std::move(platform));
  EXPECT_TRUE(built.ok()) << (built.ok() ? "" : built.error());
  return TestApp{raw, std::make_unique<App>(std::move(built).value())};
}

inline TestApp build_test_app(AppBuilder builder, const std::vector<std::string>& labels = {"main"}) {
  return build_app_with_context(std::move(builder), test_context(labels));
}

inline TestApp started_app(const std::vector<std::string>& labels = {"main"}) {
  TestApp test = build_test_app(AppBuilder{}, labels);
  test.start();
  return test;
}

}  // namespace webshell::testing
