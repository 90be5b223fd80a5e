/*
 * Keeps the registrations, grabs and releases their keys through a KeyGrabber, and turns the
 * grabber's raw key events into one Pressed and one Released per registration. Registering checks
 * every string before grabbing anything, and adds to the list only after every grab has succeeded.
 * Registrations are held by shared pointers so that the key handler can walk a copy while handlers
 * change the list.
 */
#include "shortcut_registry.hpp"

#include <algorithm>
#include <utility>

namespace global_shortcut {

struct ShortcutRegistry::Registration {
  std::string shortcut;  // as registered
  Accelerator accelerator;
  PhysicalKey key;
  ShortcutHandler handler;
  bool down = false;  // between its press and its release; auto-repeat presses meanwhile are ignored
};

std::string_view state_name(ShortcutState state) {
  return state == ShortcutState::Pressed ? "Pressed" : "Released";
}

// The listener captures this, so the destructor clears it before the registry goes away.
ShortcutRegistry::ShortcutRegistry(KeyGrabber& grabber) : grabber_(grabber) {
  grabber_.set_key_listener([this](PhysicalKey key, bool pressed) { on_key(key, pressed); });
}

ShortcutRegistry::~ShortcutRegistry() {
  unregister_all();
  grabber_.set_key_listener({});
}

// Compares parsed accelerators, so "Ctrl+K" finds a registration that was made as "Control+K".
ShortcutRegistry::Registration* ShortcutRegistry::find(const Accelerator& accelerator) const {
  for (const auto& registration : registrations_) {
    if (registration->accelerator == accelerator) return registration.get();
  }
  return nullptr;
}

webshell::Result<bool> ShortcutRegistry::is_registered(std::string_view shortcut) const {
  auto accelerator = parse_accelerator(shortcut);
  if (!accelerator) return webshell::make_error(accelerator.error());
  return find(accelerator.value()) != nullptr;
}

webshell::Result<void> ShortcutRegistry::register_shortcuts(const std::vector<std::string>& shortcuts,
                                                            ShortcutHandler handler) {
  std::vector<Accelerator> accelerators;
  for (const auto& shortcut : shortcuts) {
    auto accelerator = parse_accelerator(shortcut);
    if (!accelerator) return webshell::make_error(accelerator.error());
    // Duplicates within the list are caught on the parsed form: ["Ctrl+K", "Control+K"] fails on
    // the second string.
    const bool listed_twice = std::find(accelerators.begin(), accelerators.end(), accelerator.value()) != accelerators.end();
    if (listed_twice || find(accelerator.value())) {
      return webshell::make_error("The shortcut \"" + shortcut + "\" is already registered");
    }
    accelerators.push_back(std::move(accelerator).value());
  }
  // Grabs are collected apart from registrations_, so a failure leaves the list untouched, and the
  // loop undoes only the grabs it made itself.
  std::vector<std::shared_ptr<Registration>> added;
  for (size_t i = 0; i < shortcuts.size(); ++i) {
    auto key = grabber_.grab(accelerators[i]);
    if (!key) {
      for (const auto& registration : added) grabber_.ungrab(registration->key);
      return webshell::make_error("The shortcut \"" + shortcuts[i] + "\" cannot be registered: " + key.error());
    }
    added.push_back(std::make_shared<Registration>(Registration{shortcuts[i], accelerators[i], key.value(), handler}));
  }
  // Reached only when every grab succeeded; an empty list adds nothing and succeeds.
  registrations_.insert(registrations_.end(), added.begin(), added.end());
  return {};
}

void ShortcutRegistry::release(Registration& registration) {
  grabber_.ungrab(registration.key);
  // Matches by address, so exactly this registration is erased; the last shared owner may still be
  // a copy held in on_key.
  std::erase_if(registrations_, [&](const auto& held) { return held.get() == &registration; });
}

webshell::Result<void> ShortcutRegistry::unregister_shortcuts(const std::vector<std::string>& shortcuts) {
  std::vector<Accelerator> accelerators;
  for (const auto& shortcut : shortcuts) {
    auto accelerator = parse_accelerator(shortcut);
    if (!accelerator) return webshell::make_error(accelerator.error());
    accelerators.push_back(std::move(accelerator).value());
  }
  // Parsing finishes before any release, so a bad string anywhere in the list leaves every
  // registration in place.
  for (const auto& accelerator : accelerators) {
    if (Registration* registration = find(accelerator)) release(*registration);
  }
  return {};
}

void ShortcutRegistry::unregister_all() {
  for (const auto& registration : registrations_) grabber_.ungrab(registration->key);
  registrations_.clear();
}

void ShortcutRegistry::on_key(PhysicalKey key, bool pressed) {
  // Handlers may register or unregister while they run: work on a copy.
  const auto registrations = registrations_;
  for (const auto& registration : registrations) {
    // A release counts whatever modifiers are still held: they may come up before the key.
    const bool matches = pressed ? registration->key == key : registration->key.keycode == key.keycode;
    // Skips a press that arrives while the key is already down (auto-repeat), and a release that
    // had no press before it.
    if (!matches || registration->down == pressed) continue;
    registration->down = pressed;
    registration->handler(registration->shortcut, pressed ? ShortcutState::Pressed : ShortcutState::Released);
  }
}

}  // namespace global_shortcut
