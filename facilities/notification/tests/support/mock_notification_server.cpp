/*
 * Runs a D-Bus notification service for tests on a thread of its own. The constructor starts
 * serve() on that thread and blocks until serve() reports, through mutex_ and changed_, that it
 * either owns the well-known name or failed to. serve() connects, registers the object, requests
 * the name and runs loop_ on context_, where on_method_call records each Notify and answers it at
 * once or, while holding_ is set, parks its invocation in held_ for release_held(). The destructor
 * quits the loop, after which serve() fails parked calls, gives the name up and closes the
 * connection.
 */
#include "mock_notification_server.hpp"

#include <stdexcept>

namespace notification::testing {
namespace {

constexpr const char* kName = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";

constexpr const char* kInterface = R"(<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
      <arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
  </interface>
</node>)";

// Scheduled on context_ by the destructor, so the quit happens on the server thread; returning
// G_SOURCE_REMOVE makes it run only once.
gboolean quit_loop(gpointer loop) noexcept {
  g_main_loop_quit(static_cast<GMainLoop*>(loop));
  return G_SOURCE_REMOVE;
}

// Calls a bus daemon method about `name` and returns its single uint32 reply, or null with `error`
// set; only RequestName takes the extra flags argument.
GVariant* bus_call(GDBusConnection* connection, const char* method, const char* name, GError** error) {
  GVariant* arguments = g_strcmp0(method, "RequestName") == 0 ? g_variant_new("(su)", name, 4u /* do not queue */)
                                                               : g_variant_new("(s)", name);
  return g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                     "org.freedesktop.DBus", method, arguments, G_VARIANT_TYPE("(u)"),
                                     G_DBUS_CALL_FLAGS_NONE, -1, nullptr, error);
}

}  // namespace

// thread_ is the last member declared, so every other member, context_ and loop_ included, is
// built before serve() starts using them.
MockNotificationServer::MockNotificationServer(std::vector<std::string> capabilities)
    : capabilities_(std::move(capabilities)),
      context_(g_main_context_new()),
      loop_(g_main_loop_new(context_, FALSE)),
      thread_([this] { serve(); }) {
  std::unique_lock lock(mutex_);
  // serve() sets exactly one of ready_ and failure_, so this wait ends once its setup chain
  // finishes, whichever way it went.
  changed_.wait(lock, [this] { return ready_ || !failure_.empty(); });
  if (!failure_.empty()) {
    lock.unlock();
    // serve() skips the loop on failure, so this join ends quickly; it is needed because a
    // joinable std::thread destroyed while the exception unwinds would terminate the program.
    thread_.join();
    throw std::runtime_error("the mock notification server could not start: " + failure_);
  }
}

MockNotificationServer::~MockNotificationServer() {
  // The quit goes through the context so loop_ stops on the server thread; loop and context are
  // released only after the join, once nothing uses them.
  g_main_context_invoke(context_, quit_loop, loop_);
  thread_.join();
  g_main_loop_unref(loop_);
  g_main_context_unref(context_);
}

void MockNotificationServer::serve() {
  // Made the thread default so the connection and the registered object dispatch their callbacks
  // in context_, the context loop_ runs.
  g_main_context_push_thread_default(context_);
  GError* error = nullptr;
  // The session bus named by the environment (a test's private one), on a connection of its own.
  const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
  // Each setup step below runs only if the one before succeeded, so error keeps the first failure
  // and no later call is handed an already-set error; a missing address becomes an empty one,
  // which makes the connection fail with a message.
  GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
      address ? address : "",
      GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  GDBusNodeInfo* node = connection ? g_dbus_node_info_new_for_xml(kInterface, &error) : nullptr;
  // Static, so the table stays valid for as long as the object is registered; only method calls
  // are handled.
  static const GDBusInterfaceVTable vtable{on_method_call, nullptr, nullptr, {}};
  guint object = node ? g_dbus_connection_register_object(connection, kPath, node->interfaces[0], &vtable, this,
                                                          nullptr, &error)
                      : 0;
  GVariant* owned = object ? bus_call(connection, "RequestName", kName, &error) : nullptr;
  guint32 result = 0;
  if (owned) {
    g_variant_get(owned, "(u)", &result);
    g_variant_unref(owned);
  }
  {
    std::lock_guard lock(mutex_);
    // Only a reply of 1 counts as owning the name; result stays 0 when any step failed, and a
    // reply other than 1 without a GError gets the fixed message.
    if (result == 1) {
      ready_ = true;
    } else {
      failure_ = error ? error->message : "the name is owned by someone else";
    }
  }
  // failure_ was copied from error under the lock, so error can be freed right after waking the
  // constructor.
  changed_.notify_all();
  if (error) g_error_free(error);

  if (ready_) g_main_loop_run(loop_);

  {
    std::lock_guard lock(mutex_);
    // Calls parked by hold_answers() and never released each get a NoReply error, so no caller is
    // left waiting for an answer that cannot come.
    for (auto* invocation : held_) {
      g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.NoReply", "server gone");
    }
    held_.clear();
  }
  // The name is released only when it was owned; a failure of this call is ignored.
  if (ready_) {
    if (GVariant* released = bus_call(connection, "ReleaseName", kName, nullptr)) g_variant_unref(released);
  }
  if (object) g_dbus_connection_unregister_object(connection, object);
  if (node) g_dbus_node_info_unref(node);
  if (connection) {
    g_dbus_connection_close_sync(connection, nullptr, nullptr);
    g_object_unref(connection);
  }
  g_main_context_pop_thread_default(context_);
}

// Runs on the server thread for every call on the registered interface; data is the server passed
// at registration.
void MockNotificationServer::on_method_call(GDBusConnection*, const char*, const char*, const char*,
                                            const char* method, GVariant* parameters,
                                            GDBusMethodInvocation* invocation, gpointer data) noexcept {
  auto* self = static_cast<MockNotificationServer*>(data);
  if (g_strcmp0(method, "Notify") == 0) {
    const char *app_name = nullptr, *summary = nullptr, *body = nullptr;
    // Children 0, 3 and 4 are the app name, summary and body strings of the Notify signature; "&s"
    // borrows them from parameters and the push below copies them into std::string.
    g_variant_get_child(parameters, 0, "&s", &app_name);
    g_variant_get_child(parameters, 3, "&s", &summary);
    g_variant_get_child(parameters, 4, "&s", &body);
    // Recorded and waiters woken before the hold check, so wait_for() counts held calls too.
    std::unique_lock lock(self->mutex_);
    self->received_.push_back({app_name, summary, body});
    self->changed_.notify_all();
    if (self->holding_) {
      self->held_.push_back(invocation);
      return;
    }
    // Unlocked first because answer_notify() takes mutex_ itself and std::mutex is not recursive.
    lock.unlock();
    self->answer_notify(invocation);
  } else if (g_strcmp0(method, "GetCapabilities") == 0) {
    GVariantBuilder caps;
    g_variant_builder_init(&caps, G_VARIANT_TYPE("as"));
    for (const auto& cap : self->capabilities_) g_variant_builder_add(&caps, "s", cap.c_str());
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(as)", &caps));
  } else if (g_strcmp0(method, "GetServerInformation") == 0) {
    g_dbus_method_invocation_return_value(invocation,
                                          g_variant_new("(ssss)", "mock", "jotspark-tests", "1.0", "1.2"));
  } else {
    // CloseNotification and any other method get an empty reply.
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }
}

// Ids start at 1 and are taken when a call is answered, not when it arrives: two held calls
// released together get 1 and 2 in arrival order, and the next answered Notify gets 3.
void MockNotificationServer::answer_notify(GDBusMethodInvocation* invocation) {
  unsigned id;
  {
    std::lock_guard lock(mutex_);
    id = next_id_++;
  }
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", id));
}

std::vector<ReceivedNotification> MockNotificationServer::received() const {
  std::lock_guard lock(mutex_);
  return received_;
}

// Returns false if `bound` passes first; a count already reached, 0 included, returns true at
// once.
bool MockNotificationServer::wait_for(size_t count, std::chrono::seconds bound) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, bound, [&] { return received_.size() >= count; });
}

void MockNotificationServer::hold_answers() {
  std::lock_guard lock(mutex_);
  holding_ = true;
}

// The parked list is taken under the lock and answered outside it because answer_notify() locks
// mutex_; Notify calls arriving meanwhile are answered directly since holding_ is already false.
void MockNotificationServer::release_held() {
  std::vector<GDBusMethodInvocation*> held;
  {
    std::lock_guard lock(mutex_);
    holding_ = false;
    held.swap(held_);
  }
  for (auto* invocation : held) answer_notify(invocation);
}

}  // namespace notification::testing
