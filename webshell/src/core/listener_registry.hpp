#pragma once
// Event subscriptions of every page, and who receives an event. A subscription belongs to the
// web view whose page made it; its id is the handler number that page chose, so ids are unique
// per view only.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace webshell::detail {

struct Subscription {
  std::string view;                        // label of the web view whose page listens
  int64_t id = 0;                          // the page's listener number
  std::string event;
  std::optional<std::string> bound_label;  // nothing: listens to any window
};

struct Delivery {
  std::string view;
  int64_t id;
  bool operator==(const Delivery&) const = default;
};

class ListenerRegistry {
 public:
  // A second subscription with the same (view, id) replaces the first.
  void listen(Subscription subscription);
  void unlisten(std::string_view view, std::string_view event, int64_t id);
  // The view's page went away (new document or window destroyed).
  void forget_view(std::string_view view);

  // Every subscription to `event`, whatever window it is bound to.
  std::vector<Delivery> broadcast(std::string_view event) const;
  // The subscriptions to `event` bound to window `label` and those listening to any window.
  std::vector<Delivery> to_window(std::string_view label, std::string_view event) const;

 private:
  std::vector<Subscription> subscriptions_;  // in the order they were made
};

}  // namespace webshell::detail
