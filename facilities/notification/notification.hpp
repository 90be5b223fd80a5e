#pragma once
// The system-notification facility: pages show desktop notifications through "notification|notify",
// ask whether they may through the permission operations, and get a page script that turns the
// page's own Notification constructor into notify. The desktop side sits behind `Notifier`, so the
// commands are tested without a notification server.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include <webshell/facility.hpp>
#include <webshell/result.hpp>

namespace notification {

struct NotificationRequest {
  std::string title;
  std::optional<std::string> body;
  bool operator==(const NotificationRequest&) const = default;
};

// Reads notify's arguments: {title: text, body?: text or null}; other members are ignored.
webshell::Result<NotificationRequest> parse_notify_args(const nlohmann::json& args);

// The desktop's notification service. Both calls return at once and answer `done` exactly once,
// from any thread, so that a slow server never holds up the caller.
class Notifier {
 public:
  using ShowDone = std::function<void(webshell::Result<void>)>;
  using ReachableDone = std::function<void(bool reachable)>;

  virtual ~Notifier() = default;
  virtual void show(NotificationRequest request, ShowDone done) = 0;
  // Whether a notification server answers at all.
  virtual void check_server(ReachableDone done) = 0;
};

// Makes the notifier once the application's name is known (at set-up).
using NotifierFactory = std::function<std::unique_ptr<Notifier>(const std::string& app_name)>;

// The freedesktop notification service through libnotify, on a worker thread of its own.
std::unique_ptr<Notifier> make_libnotify_notifier(const std::string& app_name);

class NotificationFacility final : public webshell::Facility {
 public:
  explicit NotificationFacility(NotifierFactory make_notifier);

  std::string_view name() const override { return "notification"; }
  // notify, is_permission_granted, request_permission, permission_state and check_permissions.
  // The other operations the table grants (ids, actions, channels, schedules) belong to a richer
  // notification model than the desktop's and answer "Command <operation> not found".
  void register_commands(webshell::CommandRegistry& registry) override;
  std::vector<std::string> page_scripts() const override;
  webshell::Result<void> setup(webshell::App& app) override;

 private:
  NotifierFactory make_notifier_;
  // Shared with the command handlers, which the registry keeps apart from the facility.
  std::shared_ptr<std::unique_ptr<Notifier>> notifier_ = std::make_shared<std::unique_ptr<Notifier>>();
};

}  // namespace notification
