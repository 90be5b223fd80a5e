// The web engine writes a page's local storage to disk a while after the page changed it. An
// application released right after a change has it written back first, a stopped or dead helper
// process of the web engine cannot hold that end up for long, and IndexedDB keeps what it committed.

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "child_processes.hpp"
#include "gui_app.hpp"

namespace webshell::gui_test {
namespace {

// How long the end may take at most here, with room for a loaded machine; the write-back itself
// gives up on the web engine well before.
constexpr auto kEndCeiling = std::chrono::seconds(10);

// Whether a local-storage file of the test application holds `key`: SQLite keeps keys as UTF-8.
bool stored_on_disk(const std::string& key) {
  const std::filesystem::path folder =
      std::filesystem::path(std::getenv("XDG_DATA_HOME")) / "com.jotspark.webshell-test" / "localstorage";
  std::error_code error;
  for (const auto& file : std::filesystem::directory_iterator(folder, error)) {
    std::ifstream in(file.path(), std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    if (bytes.find(key) != std::string::npos) return true;
  }
  return false;
}

enum class Fault { None, WebProcessStopped, WebProcessGone, NetworkProcessStopped };

struct EndCase {
  const char* name;
  Fault fault;
  bool written;  // whether the change can still reach the disk
};

void PrintTo(const EndCase& end, std::ostream* out) { *out << end.name; }

class WebStorageAtTheEnd : public ::testing::TestWithParam<EndCase> {};

TEST_P(WebStorageAtTheEnd, IsWrittenBackBeforeTheApplicationIsReleased) {
  const EndCase& end = GetParam();
  const std::string key = "write-back-" + std::to_string(getpid()) + "-" + end.name;
  std::vector<pid_t> faulty;  // the processes the test stopped, ended for good afterwards
  std::optional<GuiApp> gui;
  gui.emplace(std::vector{declared_window("main", "index.html", "Main")},
              "localStorage.setItem(KEY, 'stored'); await report({ stored: true });");
  gui->page_prelude = "const KEY = '" + key + "';";
  gui->on_report = [&](App&, const Report&, Reply reply) {
    reply.resolve(nullptr);
    switch (end.fault) {
      case Fault::None:
        break;
      case Fault::WebProcessStopped:
        faulty = child_processes("WebKitWebProces");
        for (pid_t pid : faulty) kill(pid, SIGSTOP);
        break;
      case Fault::WebProcessGone:
        for (pid_t pid : child_processes("WebKitWebProces")) kill(pid, SIGKILL);
        break;
      case Fault::NetworkProcessStopped:
        faulty = child_processes("WebKitNetworkPr");
        for (pid_t pid : faulty) kill(pid, SIGSTOP);
        break;
    }
    gui->finish();
  };
  ASSERT_TRUE(gui->run());
  if (end.fault == Fault::WebProcessStopped || end.fault == Fault::NetworkProcessStopped) {
    EXPECT_FALSE(faulty.empty()) << "no process to stop";
  }

  const auto released_from = std::chrono::steady_clock::now();
  gui.reset();
  const auto took = std::chrono::steady_clock::now() - released_from;
  for (pid_t pid : faulty) kill(pid, SIGKILL);

  EXPECT_LT(took, kEndCeiling);
  if (end.written) {
    EXPECT_TRUE(stored_on_disk(key)) << "the change was not on disk when the application was released";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, WebStorageAtTheEnd,
    ::testing::Values(EndCase{"healthy", Fault::None, true},
                      EndCase{"web_process_stopped", Fault::WebProcessStopped, true},
                      EndCase{"web_process_gone", Fault::WebProcessGone, true},
                      EndCase{"network_process_stopped", Fault::NetworkProcessStopped, false}),
    [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

// IndexedDB commits each transaction itself: closing the web views to write back local storage
// must keep a record whose transaction completed just before the end.
TEST(IndexedDbAtTheEnd, ARecordCommittedJustBeforeTheEndIsThereAtTheNextStart) {
  const std::string prelude = "const KEY = 'record-" + std::to_string(getpid()) + "';\n"
      "const open = () => new Promise((resolve, reject) => {\n"
      "  const request = indexedDB.open('write-back-test', 1);\n"
      "  request.onupgradeneeded = () => request.result.createObjectStore('records');\n"
      "  request.onsuccess = () => resolve(request.result);\n"
      "  request.onerror = () => reject(request.error);\n"
      "});";
  const auto run_page = [&](const std::string& script) {
    GuiApp gui({declared_window("main", "index.html", "Main")}, script);
    gui.page_prelude = prelude;
    nlohmann::json seen;
    gui.on_report = [&](App&, const Report& report, Reply reply) {
      reply.resolve(nullptr);
      seen = report.data;
      gui.finish();
    };
    EXPECT_TRUE(gui.run());
    return seen;
  };
  EXPECT_EQ(run_page("const db = await open();\n"
                     "const tx = db.transaction('records', 'readwrite');\n"
                     "tx.objectStore('records').put('kept', KEY);\n"
                     "await new Promise((resolve, reject) => { tx.oncomplete = resolve; tx.onerror = () => reject(tx.error); });\n"
                     "await report({ written: true });"),
            nlohmann::json({{"written", true}}));
  EXPECT_EQ(run_page("const db = await open();\n"
                     "const request = db.transaction('records').objectStore('records').get(KEY);\n"
                     "await new Promise((resolve) => { request.onsuccess = resolve; });\n"
                     "await report({ value: request.result ?? null });"),
            nlohmann::json({{"value", "kept"}}));
}

}  // namespace
}  // namespace webshell::gui_test
