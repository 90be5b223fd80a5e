#pragma once
// The desktop clipboard as the readers see it: which types it offers, and the bytes of one type,
// each asked without blocking (the answer comes later, on the main thread). GTK implements it for
// the program; tests use a fake.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace clipboard {

class ClipboardSource {
 public:
  using TargetsDone = std::function<void(std::vector<std::string> targets)>;  // empty when nothing is offered
  using BytesDone = std::function<void(std::optional<std::string> bytes)>;     // none when the type cannot be had

  virtual ~ClipboardSource() = default;

  virtual void request_targets(TargetsDone done) = 0;
  virtual void request_bytes(const std::string& target, BytesDone done) = 0;
  // The clipboard's text in UTF-8, converted from whichever text type it offers.
  virtual void request_text(BytesDone done) = 0;
};

// The clipboard of GDK's default display (made once GTK is running).
std::unique_ptr<ClipboardSource> make_gtk_clipboard_source();

}  // namespace clipboard
