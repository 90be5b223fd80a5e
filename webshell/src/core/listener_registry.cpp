/*
 * Keeps subscriptions in a vector in the order made and answers each event by a linear scan,
 * returning (view, id) pairs in subscription order.
 */
#include "core/listener_registry.hpp"

#include <algorithm>

namespace webshell::detail {

void ListenerRegistry::listen(Subscription subscription) {
  // Matches on view and id alone, so listening again with the same id under another event replaces
  // the old subscription and moves it to the end.
  auto same = [&](const Subscription& s) { return s.view == subscription.view && s.id == subscription.id; };
  std::erase_if(subscriptions_, same);
  subscriptions_.push_back(std::move(subscription));
}

void ListenerRegistry::unlisten(std::string_view view, std::string_view event, int64_t id) {
  std::erase_if(subscriptions_,
                [&](const Subscription& s) { return s.view == view && s.id == id && s.event == event; });
}

void ListenerRegistry::forget_view(std::string_view view) {
  std::erase_if(subscriptions_, [&](const Subscription& s) { return s.view == view; });
}

std::vector<Delivery> ListenerRegistry::broadcast(std::string_view event) const {
  std::vector<Delivery> out;
  for (const auto& s : subscriptions_) {
    if (s.event == event) out.push_back({s.view, s.id});
  }
  return out;
}

std::vector<Delivery> ListenerRegistry::to_window(std::string_view label, std::string_view event) const {
  std::vector<Delivery> out;
  for (const auto& s : subscriptions_) {
    // A subscription bound to "main" gets to_window("main", e) but not to_window("side", e); an
    // unbound one gets both.
    if (s.event == event && (!s.bound_label || *s.bound_label == label)) out.push_back({s.view, s.id});
  }
  return out;
}

}  // namespace webshell::detail
