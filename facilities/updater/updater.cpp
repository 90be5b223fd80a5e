/*
 * Exposes the update flow to pages as two commands whose work runs on the worker_ thread rather
 * than the caller's. check stores each found update under a fresh numeric rid in pending_.
 * download_and_install takes the update out of pending_ before running it, so a rid can be
 * installed at most once. setup must run before any command, because it creates flow_ and fills in
 * the current version. ending_ is shared with the check and download limits, so destruction can
 * cut a request short.
 */
#include "updater.hpp"

#include <cstdlib>
#include <filesystem>
#include <utility>

#include <webshell/app.hpp>
#include <webshell/channel.hpp>
#include <webshell/command.hpp>

#include "bundle_install.hpp"

namespace updater {
namespace {

// Absent date or notes become JSON null in the check's answer.
nlohmann::json optional_json(const std::optional<std::string>& text) {
  return text ? nlohmann::json(*text) : nlohmann::json();
}

// Yields an empty path when the build lacks the macro or the variable is unset, and
// make_curl_http_client receives that path.
std::string test_ca_file() {
#ifdef JOTSPARK_UPDATE_TEST_CA_ENV
  // Only builds made for the update tests read this: they trust the test server's certificate.
  if (const char* file = std::getenv("JOTSPARK_UPDATE_TEST_CA_FILE")) return file;
#endif
  return {};
}

}  // namespace

UpdateEnvironment program_update_environment() {
  UpdateEnvironment environment;
  environment.http = make_curl_http_client(test_ca_file());
  std::error_code ec;
  // The error_code overload keeps a failure from throwing; the executable path is then left empty.
  environment.executable = std::filesystem::canonical("/proc/self/exe", ec);
  return environment;
}

UpdaterFacility::UpdaterFacility(UpdateEnvironment environment) : environment_(std::move(environment)) {
  // The limits hold a pointer to ending_, so they rely on this facility staying alive while the
  // flow uses them. The destructor sets the flag.
  environment_.check_limits.cancelled = &ending_;
  environment_.download_limits.cancelled = &ending_;
}

UpdaterFacility::~UpdaterFacility() { ending_ = true; }

webshell::Result<void> UpdaterFacility::setup(webshell::App& app) {
  const auto& settings = app.config().facilitySettings;
  auto own = settings.find("updater");
  environment_.current_version = app.identity().version;
  // Without an "updater" entry in the settings, the flow gets an empty object.
  flow_ = std::make_unique<UpdateFlow>(own == settings.end() ? nlohmann::ordered_json::object() : own->second,
                                       environment_);
  // An install stopped midway left its folders beside the installed one; off the main thread,
  // and before any install of this run.
  worker_.post([bundle = bundle_folder_of(environment_.executable)] { remove_install_leftovers(bundle); });
  return {};
}

void UpdaterFacility::register_commands(webshell::CommandRegistry& registry) {
  registry.add("updater|check", [this](webshell::App&, const webshell::CallContext&, nlohmann::json, webshell::Reply reply) {
    // The reply is copied into the task and answered later from the worker thread.
    worker_.post([this, reply] { check(reply); });
  });
  registry.add("updater|download_and_install", [this](webshell::App&, const webshell::CallContext& call,
                                                      nlohmann::json args, webshell::Reply reply) {
    // find is called only on an object, and `rid` must be an unsigned integer, so a negative or
    // text rid is rejected.
    auto rid = args.is_object() ? args.find("rid") : args.end();
    if (!args.is_object() || rid == args.end() || !rid->is_number_unsigned()) {
      return reply.reject("invalid args: `rid` must be the update found by the check");
    }
    auto channel = webshell::Channel::from_arg(call, args, "onEvent");
    if (!channel) return reply.reject(channel.error());
    const std::uint64_t id = rid->get<std::uint64_t>();
    // Each progress event from the flow is sent on the page's channel.
    ProgressSink progress = [channel = channel.value()](const nlohmann::json& event) { channel.send(event); };
    worker_.post([this, id, progress = std::move(progress), reply] { download_and_install(id, progress, reply); });
  });
}

void UpdaterFacility::check(webshell::Reply reply) {
  auto found = flow_->check();
  if (!found) return reply.reject(found.error());
  if (!found.value()) return reply.resolve({{"available", false}});
  PendingUpdate& update = *found.value();
  nlohmann::json answer{
      {"available", true},
      {"currentVersion", environment_.current_version.to_string()},
      {"version", update.version.to_string()},
      {"date", optional_json(update.date)},
      {"body", optional_json(update.notes)},
      {"rawJson", update.raw_json},
  };
  {
    std::lock_guard lock(mutex_);
    // Rids start at 1 and rise by one per update found. The lock is needed because
    // download_and_install reads and erases entries of the same map.
    answer["rid"] = next_rid_;
    pending_.emplace(next_rid_++, std::move(update));
  }
  reply.resolve(std::move(answer));
}

void UpdaterFacility::download_and_install(std::uint64_t rid, ProgressSink progress, webshell::Reply reply) {
  std::optional<PendingUpdate> update;
  {
    std::lock_guard lock(mutex_);
    if (auto found = pending_.find(rid); found != pending_.end()) {
      // Moving the update out and erasing its entry means a second call with the same rid gets "no
      // pending update".
      update = std::move(found->second);
      pending_.erase(found);
    }
  }
  if (!update) return reply.reject("no pending update with the id " + std::to_string(rid));
  auto installed = flow_->download_and_install(*update, progress);
  if (!installed) return reply.reject(installed.error());
  reply.resolve(nullptr);
}

}  // namespace updater
