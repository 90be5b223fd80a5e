#include "gtk/gtk_window.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include "gtk/gobject_ptr.hpp"
#include "gtk/grab_focus_filter.hpp"

namespace webshell::gtk {
namespace {

// The script world in which the bridge's message handler and its relay live; the page's own
// scripts run in the default world and cannot reach it.
constexpr char kBridgeWorld[] = "jotspark-bridge";

// A bridge message's answer: kept (with a reference) until the core answers it.
class GtkPendingReply final : public PendingReply {
 public:
  GtkPendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}
  ~GtkPendingReply() override {
    webkit_script_message_reply_unref(reply_);
    g_object_unref(context_);
  }

  void resolve(const std::string& value_json) override {
    GObjectPtr<JSCValue> value(jsc_value_new_from_json(context_, value_json.c_str()));
    if (!value) {
      webkit_script_message_reply_return_error_message(reply_, "the answer is not valid JSON");
      return;
    }
    webkit_script_message_reply_return_value(reply_, value.get());
  }

  void reject(const std::string& message) override {
    webkit_script_message_reply_return_error_message(reply_, message.c_str());
  }

 private:
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
};

uint32_t to_physical(double logical, int scale) { return static_cast<uint32_t>(std::lround(logical * scale)); }

class GtkWindowBackend final : public WindowBackend {
 public:
  GtkWindowBackend(WebKitWebContext* context, ViewFamily& family, const WindowSpec& spec, WindowObserver& observer)
      : observer_(observer),
        family_(family),
        context_(context),
        settings_(spec.settings),
        label_(spec.settings.label),
        first_url_(spec.url) {
    const auto& s = spec.settings;
    manager_ = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler_with_reply(manager_, "bridge", kBridgeWorld);
    g_signal_connect(manager_, "script-message-with-reply-received::bridge", G_CALLBACK(on_message), this);
    WebKitUserScript* relay =
        webkit_user_script_new_for_world(spec.bridge_relay_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kBridgeWorld, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager_, relay);
    webkit_user_script_unref(relay);
    for (const auto& source : spec.page_scripts) add_page_script(source);

    // Every window shares the web process of the others (a private window keeps its own).
    view_ = make_view(family_.any());

    window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    apply_settings(s);
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    gtk_widget_show(GTK_WIDGET(view_));

    g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
    g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
    g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);
    // After GTK's own handler, so that the window's maximised state is the new one.
    g_signal_connect_after(window_, "window-state-event", G_CALLBACK(on_window_state), this);
    g_signal_connect(window_, "notify::is-active", G_CALLBACK(on_active_changed), this);
    // A system-wide shortcut's key grab is no focus change of ours.
    hide_focus_changes_of_ancestor_grabs(window_);

    webkit_web_view_load_uri(view_, spec.url.c_str());

    // The window-manager functions (which title-bar buttons exist) need the native window.
    gtk_widget_realize(GTK_WIDGET(window_));
    apply_functions(s);
    if (s.maximized) gtk_window_maximize(window_);
    if (s.fullscreen) gtk_window_fullscreen(window_);
    show_visible_ = s.visible;
    show_focused_ = s.focus;
  }

  ~GtkWindowBackend() override {
    family_.remove(view_);
    if (!destroyed_) {
      g_signal_handlers_disconnect_by_data(window_, this);
      g_signal_handlers_disconnect_by_data(view_, this);
      gtk_widget_destroy(GTK_WIDGET(window_));
    }
    g_signal_handlers_disconnect_by_data(manager_, this);
    webkit_user_content_manager_unregister_script_message_handler_in_world(manager_, "bridge", kBridgeWorld);
    g_object_unref(manager_);
  }

  void show_as_created() override {
    if (!show_visible_) return;
    if (show_focused_) {
      gtk_window_present(window_);
    } else {
      gtk_widget_show(GTK_WIDGET(window_));
    }
  }
  void show() override {
    // GTK remembers that a window was minimised when it was hidden and maps it minimised again;
    // a hidden window is withdrawn, not minimised, so it comes back as a window.
    if (!gtk_widget_get_visible(GTK_WIDGET(window_))) gtk_window_deiconify(window_);
    gtk_widget_show(GTK_WIDGET(window_));
    // The map request leaves now, not when the loop next turns.
    gdk_display_flush(gtk_widget_get_display(GTK_WIDGET(window_)));
  }
  void hide() override {
    gtk_widget_hide(GTK_WIDGET(window_));
    if (settings_.center) place_at_centre();
  }
  // A window manager that prevents focus stealing gives the focus only to a request that carries
  // the time of a user's action: the event being handled, else the input this focus answers (a
  // shortcut's key press), else the X server's time now, which takes a round trip to ask.
  void set_focus(std::optional<uint32_t> user_input_time) override {
    guint32 time = gtk_get_current_event_time();
    if (time == GDK_CURRENT_TIME && user_input_time) time = *user_input_time;
    GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window_));
    if (time == GDK_CURRENT_TIME && native && GDK_IS_X11_WINDOW(native)) time = gdk_x11_get_server_time(native);
    gtk_window_present_with_time(window_, time);
    gdk_display_flush(gtk_widget_get_display(GTK_WIDGET(window_)));
  }
  void minimize() override { gtk_window_iconify(window_); }
  void unminimize() override { gtk_window_deiconify(window_); }
  void maximize() override { gtk_window_maximize(window_); }
  void unmaximize() override { gtk_window_unmaximize(window_); }
  void set_fullscreen(bool on) override { on ? gtk_window_fullscreen(window_) : gtk_window_unfullscreen(window_); }
  void set_decorations(bool on) override { gtk_window_set_decorated(window_, on); }
  void set_title(const std::string& title) override { gtk_window_set_title(window_, title.c_str()); }

  void set_inner_size(PhysicalSize size) override {
    int scale = scale_int();
    gtk_window_resize(window_, std::max<int>(1, size.width / scale), std::max<int>(1, size.height / scale));
    if (settings_.center && !is_visible()) place_at_centre();
  }

  void set_outer_position(PhysicalPosition position) override {
    int scale = scale_int();
    gtk_window_move(window_, position.x / scale, position.y / scale);
  }

  Result<void> start_dragging() override {
    if (!gtk_widget_get_visible(GTK_WIDGET(window_))) return make_error("window is not shown");
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(GTK_WIDGET(window_)));
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer) return make_error("no pointer to drag with");
    int x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    gtk_window_begin_move_drag(window_, GDK_BUTTON_PRIMARY, x, y, GDK_CURRENT_TIME);
    return {};
  }

  void destroy() override {
    if (!destroyed_) gtk_widget_destroy(GTK_WIDGET(window_));
  }

  bool is_visible() const override { return gtk_widget_get_visible(GTK_WIDGET(window_)); }
  bool is_focused() const override { return gtk_window_is_active(window_); }
  bool is_minimized() const override { return state() & GDK_WINDOW_STATE_ICONIFIED; }
  bool is_maximized() const override { return gtk_window_is_maximized(window_); }
  bool is_fullscreen() const override { return state() & GDK_WINDOW_STATE_FULLSCREEN; }
  bool is_decorated() const override { return gtk_window_get_decorated(window_); }
  bool is_resizable() const override { return gtk_window_get_resizable(window_); }
  std::string title() const override {
    const char* title = gtk_window_get_title(window_);
    return title ? title : "";
  }
  std::string uri() const override {
    const char* uri = webkit_web_view_get_uri(view_);
    return uri ? uri : "";
  }
  double scale_factor() const override { return scale_int(); }

  PhysicalSize inner_size() const override {
    int width = 0, height = 0;
    gtk_window_get_size(window_, &width, &height);
    int scale = scale_int();
    return {to_physical(width, scale), to_physical(height, scale)};
  }

  PhysicalSize outer_size() const override {
    GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window_));
    if (!native) return inner_size();
    GdkRectangle frame{};
    gdk_window_get_frame_extents(native, &frame);
    int scale = scale_int();
    return {to_physical(frame.width, scale), to_physical(frame.height, scale)};
  }

  PhysicalPosition inner_position() const override {
    GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window_));
    int x = 0, y = 0;
    if (native) gdk_window_get_origin(native, &x, &y);
    int scale = scale_int();
    return {x * scale, y * scale};
  }

  PhysicalPosition outer_position() const override {
    int x = 0, y = 0;
    gtk_window_get_position(window_, &x, &y);
    int scale = scale_int();
    return {x * scale, y * scale};
  }

  std::vector<Monitor> available_monitors() const override {
    std::vector<Monitor> monitors;
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
    for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i) {
      GdkMonitor* monitor = gdk_display_get_monitor(display, i);
      GdkRectangle area{};
      gdk_monitor_get_geometry(monitor, &area);
      int scale = gdk_monitor_get_scale_factor(monitor);
      const char* model = gdk_monitor_get_model(monitor);
      monitors.push_back({model ? model : "", {area.x * scale, area.y * scale},
                          {to_physical(area.width, scale), to_physical(area.height, scale)},
                          static_cast<double>(scale)});
    }
    return monitors;
  }

  void deliver_event(const std::string& event_json) override {
    call_bridge("const bridge = window.__JOTSPARK_BRIDGE__;"
                "if (bridge) bridge.dispatchEvent(JSON.parse(delivered));",
                event_json);
  }

  void deliver_channel_message(const std::string& message_json) override {
    call_bridge("const bridge = window.__JOTSPARK_BRIDGE__;"
                "if (bridge) bridge.dispatchChannelMessage(JSON.parse(delivered));",
                message_json);
  }

  void add_page_script(const std::string& source) override {
    WebKitUserScript* script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager_, script);
    webkit_user_script_unref(script);
  }

 private:
  void apply_settings(const app_context::WindowSettings& s) {
    gtk_window_set_title(window_, s.title.c_str());
    const int width = static_cast<int>(std::lround(s.width));
    const int height = static_cast<int>(std::lround(s.height));
    gtk_window_set_default_size(window_, width, height);
    gtk_window_set_resizable(window_, s.resizable);
    apply_size_limits(s);
    gtk_window_set_decorated(window_, s.decorations);
    gtk_window_set_deletable(window_, s.closable);
    if (s.center) {
      gtk_window_set_position(window_, GTK_WIN_POS_CENTER);
    } else if (s.x && s.y) {
      gtk_window_move(window_, static_cast<int>(std::lround(*s.x)), static_cast<int>(std::lround(*s.y)));
    }
    gtk_window_set_keep_above(window_, s.alwaysOnTop);
    gtk_window_set_keep_below(window_, s.alwaysOnBottom);
    if (s.visibleOnAllWorkspaces) gtk_window_stick(window_);
    gtk_window_set_skip_taskbar_hint(window_, s.skipTaskbar);
    gtk_window_set_skip_pager_hint(window_, s.skipTaskbar);
    gtk_window_set_focus_on_map(window_, s.focus);
    if (s.transparent) make_transparent();
  }

  // GTK centres a hidden window afresh on each show, asking the X server first for the window's
  // monitor, its work area and the pointer: round trips before the map, each one a wait for the
  // server on a busy machine. A centred window that goes is placed at the centre here instead,
  // for its size then, so that its next show is spared them.
  void place_at_centre() {
    GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window_));
    GdkMonitor* monitor = native ? gdk_display_get_monitor_at_window(gdk_window_get_display(native), native) : nullptr;
    if (!monitor) return;
    GdkRectangle area{};
    gdk_monitor_get_workarea(monitor, &area);
    int width = 0, height = 0;
    gtk_window_get_size(window_, &width, &height);
    gtk_window_set_position(window_, GTK_WIN_POS_NONE);
    gtk_window_move(window_, area.x + (area.width - width) / 2, area.y + (area.height - height) / 2);
  }

  // A web view with this window's settings, sharing the web process of `related` when given.
  WebKitWebView* make_view(WebKitWebView* related) {
    const auto& s = settings_;
    if (s.incognito) related = nullptr;
    // A related view takes its web context from the other view.
    auto* view = WEBKIT_WEB_VIEW(related ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related,
                                                        "user-content-manager", manager_, nullptr)
                                         : g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_,
                                                        "user-content-manager", manager_, "is-ephemeral",
                                                        s.incognito, nullptr));
    if (!s.incognito) family_.add(view);
    WebKitSettings* view_settings = webkit_web_view_get_settings(view);
    if (s.userAgent) webkit_settings_set_user_agent(view_settings, s.userAgent->c_str());
    if (s.devtools.value_or(false)) webkit_settings_set_enable_developer_extras(view_settings, TRUE);
    // A window that cannot be resized takes the size it asks for, not its default size.
    if (!s.resizable) {
      gtk_widget_set_size_request(GTK_WIDGET(view), static_cast<int>(std::lround(s.width)),
                                  static_cast<int>(std::lround(s.height)));
    }
    GdkRGBA color{0, 0, 0, 0};
    if ((s.transparent && screen_is_composited()) || (s.backgroundColor && gdk_rgba_parse(&color, s.backgroundColor->c_str()))) {
      webkit_web_view_set_background_color(view, &color);
    }
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), this);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
    return view;
  }

  void apply_size_limits(const app_context::WindowSettings& s) {
    GdkGeometry geometry{};
    int hints = 0;
    if (s.minWidth || s.minHeight) {
      geometry.min_width = static_cast<int>(s.minWidth.value_or(0));
      geometry.min_height = static_cast<int>(s.minHeight.value_or(0));
      hints |= GDK_HINT_MIN_SIZE;
    }
    if (s.maxWidth || s.maxHeight) {
      geometry.max_width = static_cast<int>(s.maxWidth.value_or(G_MAXSHORT));
      geometry.max_height = static_cast<int>(s.maxHeight.value_or(G_MAXSHORT));
      hints |= GDK_HINT_MAX_SIZE;
    }
    if (hints) gtk_window_set_geometry_hints(window_, nullptr, &geometry, static_cast<GdkWindowHints>(hints));
  }

  // Which title-bar functions the window manager offers, through the Motif hints GDK sets.
  void apply_functions(const app_context::WindowSettings& s) {
    GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window_));
    if (!native) return;
    int functions = GDK_FUNC_MOVE;
    if (s.resizable) functions |= GDK_FUNC_RESIZE;
    if (s.minimizable) functions |= GDK_FUNC_MINIMIZE;
    if (s.maximizable && s.resizable) functions |= GDK_FUNC_MAXIMIZE;
    if (s.closable) functions |= GDK_FUNC_CLOSE;
    gdk_window_set_functions(native, static_cast<GdkWMFunction>(functions));
  }

  // An RGBA visual and a window that paints nothing itself (the view's background is clear): only
  // what the page paints is drawn. See-through needs a compositor: without one an RGBA window
  // shows whatever the X server leaves behind it, so the window stays opaque and its page, told
  // so, paints a background of its own. Asked of the default screen: the view is made before its
  // window.
  void make_transparent() {
    if (!screen_is_composited()) return;
    GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(window_));
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(GTK_WIDGET(window_), visual);
    gtk_widget_set_app_paintable(GTK_WIDGET(window_), TRUE);
  }

  // Runs `body` in the page with `delivered` (a JSON text) as its one argument: the data travels
  // as an argument, no script is built from it.
  void call_bridge(const char* body, const std::string& delivered) {
    GVariantDict arguments;
    g_variant_dict_init(&arguments, nullptr);
    g_variant_dict_insert(&arguments, "delivered", "s", delivered.c_str());
    webkit_web_view_call_async_javascript_function(view_, body, -1, g_variant_dict_end(&arguments), nullptr, nullptr,
                                                   nullptr, nullptr, nullptr);
  }

  int scale_int() const { return std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(window_))); }

  GdkWindowState state() const {
    GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window_));
    return native ? gdk_window_get_state(native) : GdkWindowState{};
  }

  static gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                             gpointer data) noexcept {
    auto* self = static_cast<GtkWindowBackend*>(data);
    try {
      // The relay posts the message as JSON text.
      GCharPtr json(jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr);
      auto pending = std::make_unique<GtkPendingReply>(reply, jsc_value_get_context(value));
      self->observer_.on_bridge_message(json ? json.get() : "", std::move(pending));
    } catch (const std::exception& error) {
      webkit_script_message_reply_return_error_message(reply, error.what());
    }
    return TRUE;
  }

  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) noexcept {
    auto* self = static_cast<GtkWindowBackend*>(data);
    if (event != WEBKIT_LOAD_COMMITTED) return;
    self->family_.committed(view);
    self->observer_.on_page_changed();
  }

  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer data) noexcept {
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    auto* self = static_cast<GtkWindowBackend*>(data);
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    NavigationRequest request{uri ? uri : "", NavigationRequest::Kind::Load};
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      request.kind = NavigationRequest::Kind::NewWindow;
    } else if (webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED) {
      request.kind = NavigationRequest::Kind::LinkClick;
    }
    if (self->observer_.on_navigation(request)) {
      webkit_policy_decision_use(decision);
    } else {
      webkit_policy_decision_ignore(decision);
    }
    return TRUE;
  }

  // The shared web process ended without being asked to: every window shows its page again, in
  // one new web process. The first window to hear of it reloads at once; the others, once its new
  // process runs, take a new view related to it (a reload would start a process for each).
  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                        gpointer data) noexcept {
    auto* self = static_cast<GtkWindowBackend*>(data);
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
    std::fprintf(stderr, "webshell: the web process of window %s ended (%s); reloading its page\n",
                 self->label_.c_str(), reason == WEBKIT_WEB_PROCESS_CRASHED ? "crashed" : "over its memory limit");
    if (self->settings_.incognito) return self->reload();
    self->family_.after_crash(self->view_, [self](WebKitWebView* leader) {
      if (leader) {
        self->rejoin(leader);
      } else {
        self->reload();
      }
    });
  }

  void reload() {
    if (uri().empty()) {
      webkit_web_view_load_uri(view_, first_url_.c_str());
    } else {
      webkit_web_view_reload(view_);
    }
  }

  void rejoin(WebKitWebView* leader) {
    const std::string address = uri().empty() ? first_url_ : uri();
    WebKitWebView* dead = view_;
    g_signal_handlers_disconnect_by_data(dead, this);
    family_.remove(dead);
    view_ = make_view(leader);
    gtk_container_remove(GTK_CONTAINER(window_), GTK_WIDGET(dead));
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    gtk_widget_show(GTK_WIDGET(view_));
    webkit_web_view_load_uri(view_, address.c_str());
  }

  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) noexcept {
    auto* self = static_cast<GtkWindowBackend*>(data);
    return self->observer_.on_close_requested() ? FALSE : TRUE;
  }

  static void on_destroy(GtkWidget*, gpointer data) noexcept {
    auto* self = static_cast<GtkWindowBackend*>(data);
    self->destroyed_ = true;
    self->family_.remove(self->view_);
    // The core may release this backend once the notification is over; nothing here touches it after.
    self->observer_.on_destroyed();
  }

  static gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer data) noexcept {
    auto* self = static_cast<GtkWindowBackend*>(data);
    PhysicalSize size = self->inner_size();
    PhysicalPosition position = self->outer_position();
    if (!self->last_position_ || *self->last_position_ != position) {
      self->last_position_ = position;
      self->observer_.on_moved(position);
    }
    if (!self->last_size_ || *self->last_size_ != size) {
      self->last_size_ = size;
      self->observer_.on_resized(size);
    }
    return FALSE;
  }

  // Minimising, maximising or restoring counts as a resize, so handlers can look at the new state.
  static gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) noexcept {
    constexpr int kShape = GDK_WINDOW_STATE_ICONIFIED | GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN;
    auto* self = static_cast<GtkWindowBackend*>(data);
    if (event->changed_mask & kShape) self->observer_.on_resized(self->inner_size());
    return FALSE;
  }

  static void on_active_changed(GObject*, GParamSpec*, gpointer data) noexcept {
    auto* self = static_cast<GtkWindowBackend*>(data);
    self->observer_.on_focus_changed(gtk_window_is_active(self->window_));
  }

  WindowObserver& observer_;
  ViewFamily& family_;
  WebKitWebContext* context_;
  app_context::WindowSettings settings_;
  std::string label_;
  std::string first_url_;
  WebKitUserContentManager* manager_ = nullptr;
  WebKitWebView* view_ = nullptr;
  GtkWindow* window_ = nullptr;
  bool destroyed_ = false;
  bool show_visible_ = false, show_focused_ = false;  // what show_as_created does
  std::optional<PhysicalSize> last_size_;
  std::optional<PhysicalPosition> last_position_;
};

}  // namespace

WebKitWebView* ViewFamily::any() const { return views_.empty() ? nullptr : views_.front(); }

void ViewFamily::add(WebKitWebView* view) { views_.push_back(view); }

void ViewFamily::remove(WebKitWebView* view) {
  std::erase(views_, view);
  std::erase_if(waiting_, [view](const auto& w) { return w.first == view; });
  if (recovering_ != view) return;
  // The leader went before its page came back: the next one waiting leads instead.
  recovering_ = nullptr;
  auto waiting = std::move(waiting_);
  waiting_.clear();
  for (auto& [next, recover] : waiting) after_crash(next, std::move(recover));
}

void ViewFamily::after_crash(WebKitWebView* view, std::function<void(WebKitWebView* leader)> recover) {
  if (recovering_ && recovering_ != view) {
    waiting_.emplace_back(view, std::move(recover));
    return;
  }
  recovering_ = view;
  recover(nullptr);
}

void ViewFamily::committed(WebKitWebView* view) {
  if (view == recovering_) resume_waiting();
}

void ViewFamily::resume_waiting() {
  WebKitWebView* leader = recovering_;
  recovering_ = nullptr;
  auto waiting = std::move(waiting_);
  waiting_.clear();
  for (auto& [view, recover] : waiting) recover(leader);
}

bool screen_is_composited() {
  GdkScreen* screen = gdk_screen_get_default();
  return screen && gdk_screen_is_composited(screen);
}

std::unique_ptr<WindowBackend> make_gtk_window(WebKitWebContext* context, ViewFamily& family, const WindowSpec& spec,
                                               WindowObserver& observer) {
  return std::make_unique<GtkWindowBackend>(context, family, spec, observer);
}

}  // namespace webshell::gtk
