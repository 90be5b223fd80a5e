/*
 * Keeps one WindowGeometry per window label in records_, read from the window-state file at setup
 * and written back by save_all, which on_exit and the save command call. Each created window that
 * is not denylisted is first restored from its record, unless it is listed in
 * skip_initial_restore. It then gets a record and is followed: move and resize events update
 * position and size as they happen, and a close request reads every configured aspect from the
 * window. restore sets restoring_ through RestoringFlag so that events caused by its own changes
 * are not recorded. records_mutex_ guards records_ on every path, and restoring_mutex_ makes
 * restores run one at a time.
 */
#include "window_state.hpp"

#include <utility>
#include <vector>

#include <durable_file.hpp>
#include <webshell/command.hpp>

namespace window_state {
namespace {

using webshell::Result;
using webshell::Window;

// A query that fails counts as false.
bool yes(const Result<bool>& answer) { return answer && answer.value(); }

// The bounds are half-open: the left and top edges belong to the monitor, the right and bottom do
// not. For example, a 1920-wide monitor at x 0 holds x 0 to 1919. The sums are made in 64 bits, so
// a large monitor position plus its size cannot overflow.
bool holds(const webshell::Monitor& monitor, int64_t x, int64_t y) {
  return x >= monitor.position.x && x < int64_t{monitor.position.x} + monitor.size.width &&
         y >= monitor.position.y && y < int64_t{monitor.position.y} + monitor.size.height;
}

// A monitor holds at least one corner of the record's rectangle.
bool on_some_monitor(const std::vector<webshell::Monitor>& monitors, const WindowGeometry& r) {
  // Right and bottom are one past the last pixel. For example, a record at x 1000 with width 920
  // has its right corner at 1920, outside a 1920-wide monitor at 0, but its left corners still
  // count. A width up to UINT32_MAX added to an int32 position fits in 64 bits.
  const int64_t left = r.x, top = r.y, right = left + r.width, bottom = top + r.height;
  for (const auto& monitor : monitors) {
    if (holds(monitor, left, top) || holds(monitor, right, top) || holds(monitor, left, bottom) ||
        holds(monitor, right, bottom)) {
      return true;
    }
  }
  // An empty monitor list, or a rectangle off every monitor, gives false, and restore then leaves
  // the window's position alone.
  return false;
}

// The facility's own bridge calls name their aspects as a number.
Result<uint32_t> aspects_arg(const nlohmann::json& args) {
  // A non-object argument, a missing member and a non-integer member all end in the same error.
  auto it = args.is_object() ? args.find("flags") : args.end();
  if (it == args.end() || !it->is_number_integer()) {
    return webshell::make_error("invalid args: `flags` must be an integer");
  }
  const auto value = it->get<int64_t>();
  // A negative value or any bit above the six aspects is refused with the value in its text: 64 or
  // -1 fail. 0 passes as an empty set.
  if (value < 0 || (value & ~int64_t{kAllAspects}) != 0) return webshell::make_error(invalid_aspects_text(value));
  // After the check the value fits in six bits, so the cast keeps it whole.
  return static_cast<uint32_t>(value);
}

// Sets the flag for its lifetime, so every return from restore, including each early error return,
// clears it again.
class RestoringFlag {
 public:
  explicit RestoringFlag(std::atomic<bool>& flag) : flag_(flag) { flag_ = true; }
  ~RestoringFlag() { flag_ = false; }
  RestoringFlag(const RestoringFlag&) = delete;
  RestoringFlag& operator=(const RestoringFlag&) = delete;

 private:
  std::atomic<bool>& flag_;
};

}  // namespace

std::string invalid_aspects_text(int64_t aspects) { return "Invalid state flags bits: " + std::to_string(aspects); }

WindowStateFacility::WindowStateFacility(Settings settings) : settings_(std::move(settings)) {}

// Returns a copy taken under the lock, so a caller never reads the map while an event handler is
// changing it.
Records WindowStateFacility::records() const {
  std::lock_guard lock(records_mutex_);
  return records_;
}

// Stays empty until setup finds a configuration folder.
std::optional<std::filesystem::path> WindowStateFacility::file() const {
  if (!folder_) return std::nullopt;
  return *folder_ / settings_.filename;
}

// Without a usable XDG_CONFIG_HOME or HOME there is no file: windows are still followed, but
// records live only in memory and save_all fails.
Result<void> WindowStateFacility::setup(webshell::App& app) {
  folder_ = app_config_folder(app.config().appIdentifier);
  if (auto path = file()) {
    durable_file::remove_stale_temporaries(*path);
    std::lock_guard lock(records_mutex_);
    // A missing, unreadable or malformed file leaves records_ empty; setup still succeeds.
    records_ = read_records(*path);
  }
  // Only windows created after this registration are followed.
  app.on_window_created([this](Window& window) { follow(window); });
  return {};
}

void WindowStateFacility::on_exit(webshell::App& app) { (void)save_all(app, settings_.aspects); }

void WindowStateFacility::follow(Window& window) {
  const std::string& label = window.label();
  // A denylisted window gets no restore, no record and no event handler.
  if (settings_.denylist.contains(label)) return;
  // The restore runs before the record is added, so a window with no saved record goes through
  // restore's present-state branch.
  if (!settings_.skip_initial_restore.contains(label)) (void)restore(window, settings_.aspects);
  {
    std::lock_guard lock(records_mutex_);
    // try_emplace leaves an existing record untouched and adds a default one otherwise, so every
    // followed window is in records_ for save_all.
    records_.try_emplace(label);
  }
  (void)window.on_event([this](Window& w, webshell::WindowEvent& event) { on_window_event(w, event); });
}

void WindowStateFacility::on_window_event(Window& window, webshell::WindowEvent& event) {
  using Kind = webshell::WindowEvent::Kind;
  switch (event.kind()) {
    case Kind::Moved: {
      // Moves caused by a restore, and moves while minimised, leave the record alone.
      if (restoring_ || yes(window.is_minimized())) return;
      std::lock_guard lock(records_mutex_);
      // operator[] adds a default record for a label that is not present yet.
      auto& record = records_[window.label()];
      const auto position = event.position();
      // The window manager reports where a restore put the window only later; that is no move.
      if (position.x == record.x && position.y == record.y) return;
      // Nor does placing a window restored maximised change where it was before it was maximised.
      const bool placing_maximised = record.maximized && yes(window.is_maximized());
      // The previous position is the one before this move. For example, a move from (120, -40) to
      // (300, 50) leaves prev at (120, -40). restore uses it for a maximised record.
      if (!placing_maximised) {
        record.prev_x = record.x;
        record.prev_y = record.y;
      }
      record.x = position.x;
      record.y = position.y;
      return;
    }
    case Kind::Resized: {
      if (restoring_) return;
      // Only a decorated, resizable window counts as maximised here. An undecorated or fixed-size
      // window that reports maximised still has its size recorded.
      const bool maximized = yes(window.is_decorated()) && yes(window.is_resizable()) &&
                             yes(window.is_maximized());
      if (maximized || yes(window.is_minimized())) return;
      std::lock_guard lock(records_mutex_);
      auto& record = records_[window.label()];
      record.width = event.size().width;
      record.height = event.size().height;
      return;
    }
    case Kind::CloseRequested: {
      // The closing window's state is read in full under the lock, so its record holds that state
      // when a later save_all no longer finds the window.
      std::lock_guard lock(records_mutex_);
      (void)update_from(window, records_[window.label()], settings_.aspects);
      return;
    }
    default:
      return;
  }
}

// Maximised and minimised are queried only when an aspect needs them. Any failed query returns its
// error at once, and fields already set on record stay changed.
Result<void> WindowStateFacility::update_from(const Window& window, WindowGeometry& record, uint32_t aspects) {
  bool maximized = false, minimized = false;
  if (aspects & (kSize | kPosition | kMaximized)) {
    auto answer = window.is_maximized();
    if (!answer) return webshell::make_error(answer.error());
    maximized = answer.value();
  }
  if (aspects & (kSize | kPosition)) {
    auto answer = window.is_minimized();
    if (!answer) return webshell::make_error(answer.error());
    minimized = answer.value();
  }
  if (aspects & kMaximized) record.maximized = maximized;
  if (aspects & kFullscreen) {
    auto answer = window.is_fullscreen();
    if (!answer) return webshell::make_error(answer.error());
    record.fullscreen = answer.value();
  }
  if (aspects & kDecorations) {
    auto answer = window.is_decorated();
    if (!answer) return webshell::make_error(answer.error());
    record.decorated = answer.value();
  }
  if (aspects & kVisible) {
    auto answer = window.is_visible();
    if (!answer) return webshell::make_error(answer.error());
    record.visible = answer.value();
  }
  // The record keeps the size and position it had before the window was maximised or minimised;
  // only the flags above are updated.
  if (maximized || minimized) return {};
  if (aspects & kSize) {
    auto size = window.inner_size();
    if (!size) return webshell::make_error(size.error());
    // A reported zero width or height leaves the stored size as it was.
    if (size->width > 0 && size->height > 0) {
      record.width = size->width;
      record.height = size->height;
    }
  }
  if (aspects & kPosition) {
    auto position = window.outer_position();
    if (!position) return webshell::make_error(position.error());
    record.x = position->x;
    record.y = position->y;
  }
  return {};
}

Result<void> WindowStateFacility::save_all(webshell::App& app, uint32_t aspects) {
  const auto path = file();
  if (!path) return webshell::make_error("no configuration folder: neither XDG_CONFIG_HOME nor HOME is set");
  // The lock is held across the updates and the write, so no event changes records_ between them.
  std::lock_guard lock(records_mutex_);
  for (auto& [label, record] : records_) {
    auto window = app.get_window(label);
    // A record whose window is closed is written as last updated.
    if (!window) continue;
    // The first window that fails stops the save before anything is written, so the file keeps its
    // previous content.
    if (auto updated = update_from(*window, record, aspects); !updated) return updated;
  }
  return write_records(*path, records_);
}

Result<void> WindowStateFacility::restore(const Window& window, uint32_t aspects) {
  // Concurrent restores wait here in turn, so restoring_ is only cleared by the one that set it.
  std::lock_guard restoring(restoring_mutex_);
  RestoringFlag flag(restoring_);
  std::lock_guard lock(records_mutex_);
  bool show = true;
  auto found = records_.find(window.label());
  // A default record counts as none and goes to the present-state branch.
  if (found != records_.end() && !is_default(found->second)) {
    const WindowGeometry& r = found->second;
    if (aspects & kDecorations) {
      if (auto done = window.set_decorations(r.decorated); !done) return done;
    }
    if (aspects & kSize) {
      if (auto done = window.set_inner_size({r.width, r.height}); !done) return done;
    }
    if (aspects & kPosition) {
      auto monitors = window.available_monitors();
      if (!monitors) return webshell::make_error(monitors.error());
      // A record off every present monitor, e.g. one saved at x 3000 on a monitor no longer
      // attached, keeps the position the window manager chose. For a maximised record the position
      // set is prev_x and prev_y, and maximise follows it.
      if (on_some_monitor(monitors.value(), r)) {
        const webshell::PhysicalPosition target =
            r.maximized ? webshell::PhysicalPosition{r.prev_x, r.prev_y} : webshell::PhysicalPosition{r.x, r.y};
        if (auto done = window.set_outer_position(target); !done) return done;
      }
    }
    if ((aspects & kMaximized) && r.maximized) {
      if (auto done = window.maximize(); !done) return done;
    }
    if (aspects & kFullscreen) {
      if (auto done = window.set_fullscreen(r.fullscreen); !done) return done;
    }
    show = r.visible;
  } else if (auto shown = window.is_visible(); shown && shown.value()) {
    // A window not yet mapped has no position of its own yet: recording one now would move it to a
    // made-up place at the next restore. Its first configure events fill its record in instead.
    WindowGeometry present;
    if (auto updated = update_from(window, present, aspects); !updated) return updated;
    present.prev_x = present.prev_y = 0;
    records_[window.label()] = present;
  } else if (!shown) {
    // A failed visibility query is returned. A window that is merely hidden gets no record here
    // and is shown below.
    return webshell::make_error(shown.error());
  }
  // show stays true unless a saved record says hidden, so a window with no record is shown and
  // focused whenever the visible aspect is asked for.
  if ((aspects & kVisible) && show) {
    if (auto done = window.show(); !done) return done;
    if (auto done = window.set_focus(); !done) return done;
  }
  return {};
}

void WindowStateFacility::register_commands(webshell::CommandRegistry& registry) {
  // Answers with the configured file name, not its full path.
  registry.add("window_state|filename", [this](webshell::App&, const webshell::CallContext&, nlohmann::json,
                                               webshell::Reply reply) { reply.resolve(settings_.filename); });
  registry.add("window_state|save_window_state", [this](webshell::App& app, const webshell::CallContext&,
                                                        nlohmann::json args, webshell::Reply reply) {
    auto aspects = aspects_arg(args);
    if (!aspects) return reply.reject(aspects.error());
    // The save uses the caller's aspects, not the settings'.
    auto saved = save_all(app, aspects.value());
    saved ? reply.resolve(nullptr) : reply.reject(saved.error());
  });
  registry.add("window_state|restore_state", [this](webshell::App& app, const webshell::CallContext&,
                                                    nlohmann::json args, webshell::Reply reply) {
    // The label is checked before the aspects, so a call missing both is refused for its label.
    auto label = args.is_object() ? args.find("label") : args.end();
    if (label == args.end() || !label->is_string()) return reply.reject("invalid args: `label` must be a string");
    auto aspects = aspects_arg(args);
    if (!aspects) return reply.reject(aspects.error());
    auto window = app.get_window(label->get<std::string>());
    if (!window) return reply.reject("Couldn't find window with label: " + label->get<std::string>());
    auto restored = restore(*window, aspects.value());
    restored ? reply.resolve(nullptr) : reply.reject(restored.error());
  });
}

}  // namespace window_state
