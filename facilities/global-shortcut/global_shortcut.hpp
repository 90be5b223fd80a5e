#pragma once
// The system-wide shortcut facility. Registrations belong to the process, not to a page: they
// last until unregistered, and a page that has gone simply stops receiving their events.
//
// Bridge operations:
//   global_shortcut|is_registered  {shortcut: text}                      → true or false
//   global_shortcut|register       {shortcuts: [text], handler: channel} → null
//   global_shortcut|register_all   {shortcuts: [text], handler: channel} → null
//   global_shortcut|unregister     {shortcuts: [text]}                   → null
//   global_shortcut|unregister_all (no arguments)                        → null
// Each press of a registered shortcut sends {shortcut, state: "Pressed"} through the handler
// channel, and {shortcut, state: "Released"} when the key comes up. A string that is invalid or
// names an unknown key fails every operation; so does a combination another program holds or
// a key this keyboard lacks, when registering (nothing is registered then). A press is the user's
// input to the program: a window the page focuses in answer to it asks with the press's time.

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include <webshell/facility.hpp>
#include <webshell/result.hpp>

#include "key_grabber.hpp"
#include "shortcut_registry.hpp"
#include "x11_key_grabber.hpp"

namespace global_shortcut {

// Makes the grabber once the display is open (at set-up).
using GrabberFactory = std::function<webshell::Result<std::unique_ptr<KeyGrabber>>()>;

class GlobalShortcutFacility final : public webshell::Facility {
 public:
  explicit GlobalShortcutFacility(GrabberFactory make_grabber = make_x11_key_grabber);
  ~GlobalShortcutFacility() override;

  std::string_view name() const override { return "global_shortcut"; }
  void register_commands(webshell::CommandRegistry& registry) override;
  // Fails when no grabber can be made; the commands then answer with that failure.
  webshell::Result<void> setup(webshell::App& app) override;

 private:
  GrabberFactory make_grabber_;
  webshell::App* app_ = nullptr;
  std::unique_ptr<KeyGrabber> grabber_;
  std::unique_ptr<ShortcutRegistry> registry_;
  std::optional<std::string> unavailable_;  // why there is no registry
};

}  // namespace global_shortcut
