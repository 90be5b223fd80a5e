/*
 * Tests ListenerRegistry, which stores subscriptions keyed by view and that view's id, each with
 * an event name and an optional bound window, and answers which (view, id) pairs a delivery goes
 * to. broadcast(name) selects every subscription of that name regardless of binding.
 * to_window(label, name) selects those bound to label plus unbound ones. The expected vectors
 * require registration order. Listening again with a view's existing id replaces that
 * subscription. unlisten must match view, name and id, and forget_view drops all of a view's.
 */
#include "core/listener_registry.hpp"

#include <gtest/gtest.h>

namespace webshell::detail {
namespace {

using Deliveries = std::vector<Delivery>;

// main listens to "Ping" from any window and to quick-capture's "WindowFocused";
// quick-capture listens to "Ping" and to its own focus; a pinned note to main's focus.
ListenerRegistry sample() {
  ListenerRegistry registry;
  // Fields: view label, the view's own id, event name, and the bound window label or nullopt for
  // any window.
  registry.listen({"main", 1, "Ping", std::nullopt});
  registry.listen({"main", 2, "WindowFocused", "quick-capture"});
  registry.listen({"quick-capture", 1, "Ping", std::nullopt});
  registry.listen({"quick-capture", 2, "WindowFocused", std::nullopt});
  registry.listen({"pinned-note-3", 1, "WindowFocused", "main"});
  return registry;
}

TEST(ListenerRegistry, BroadcastReachesEverySubscriptionOfTheName) {
  auto registry = sample();
  EXPECT_EQ(registry.broadcast("Ping"), (Deliveries{{"main", 1}, {"quick-capture", 1}}));
  // Bound subscriptions receive broadcasts too, whatever window they are bound to.
  EXPECT_EQ(registry.broadcast("WindowFocused"),
            (Deliveries{{"main", 2}, {"quick-capture", 2}, {"pinned-note-3", 1}}));
  EXPECT_TRUE(registry.broadcast("Other").empty());
}

TEST(ListenerRegistry, WindowEventsReachBoundAndAnyWindowSubscriptions) {
  auto registry = sample();
  EXPECT_EQ(registry.to_window("quick-capture", "WindowFocused"), (Deliveries{{"main", 2}, {"quick-capture", 2}}));
  EXPECT_EQ(registry.to_window("main", "WindowFocused"), (Deliveries{{"quick-capture", 2}, {"pinned-note-3", 1}}));
  // An unknown window label still receives the unbound subscriptions.
  EXPECT_EQ(registry.to_window("pinned-note-9", "WindowFocused"), (Deliveries{{"quick-capture", 2}}));
}

TEST(ListenerRegistry, IdsBelongToTheirView) {
  auto registry = sample();
  registry.unlisten("quick-capture", "Ping", 1);
  EXPECT_EQ(registry.broadcast("Ping"), (Deliveries{{"main", 1}}));
  // The name must match too.
  registry.unlisten("main", "Other", 1);
  EXPECT_EQ(registry.broadcast("Ping"), (Deliveries{{"main", 1}}));
}

TEST(ListenerRegistry, ReusingAnIdReplacesTheSubscription) {
  auto registry = sample();
  // Same view and id with a new name: main's id 1 now listens to Pong only.
  registry.listen({"main", 1, "Pong", std::nullopt});
  EXPECT_EQ(registry.broadcast("Ping"), (Deliveries{{"quick-capture", 1}}));
  EXPECT_EQ(registry.broadcast("Pong"), (Deliveries{{"main", 1}}));
}

TEST(ListenerRegistry, ForgettingAViewDropsAllItsSubscriptions) {
  auto registry = sample();
  registry.forget_view("main");
  EXPECT_EQ(registry.broadcast("Ping"), (Deliveries{{"quick-capture", 1}}));
  EXPECT_EQ(registry.to_window("quick-capture", "WindowFocused"), (Deliveries{{"quick-capture", 2}}));
}

}  // namespace
}  // namespace webshell::detail
