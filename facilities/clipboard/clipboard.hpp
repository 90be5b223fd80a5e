#pragma once
// The clipboard-reading facility ("clipboard|has_html", "read_html", … for HTML, RTF and text) and
// the clipboard-management facility ("clipboard_manager|read_text"). Both read through one
// `ClipboardReader`; the desktop side sits behind `ClipboardSource`.
//
// Bridge operations (none takes an argument):
//   clipboard|has_html, has_rtf, has_text    → true or false
//   clipboard|read_html, read_rtf, read_text → the content as text, or the error "No string found"
//   clipboard_manager|read_text              → as clipboard|read_text
// Content larger than 4 MiB is refused with an error saying so. The other operations that the
// authorisation table grants the clipboard (monitoring, writing, files, images) are not offered and
// answer "Command <operation> not found".

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include <webshell/facility.hpp>
#include <webshell/result.hpp>

#include "clipboard_source.hpp"

namespace clipboard {

class ClipboardReader {
 public:
  using HasDone = std::function<void(bool)>;
  using ReadDone = std::function<void(webshell::Result<std::string>)>;

  explicit ClipboardReader(ClipboardSource& source) : source_(source) {}

  void has_html(HasDone done);
  void has_rtf(HasDone done);
  void has_text(HasDone done);
  // HTML decoded from UTF-8 or UTF-16 with a byte-order mark; RTF as its source text, 8-bit bytes that
  // are not UTF-8 written as \'hh escapes (see decode_rtf).
  void read_html(ReadDone done);
  void read_rtf(ReadDone done);
  void read_text(ReadDone done);

 private:
  ClipboardSource& source_;
};

// Makes the source once the display is open (at set-up).
using SourceFactory = std::function<std::unique_ptr<ClipboardSource>()>;

// What both facilities share: the source, made at set-up, and commands that answer from the reader.
class ClipboardReadingFacility : public webshell::Facility {
 public:
  webshell::Result<void> setup(webshell::App& app) override;

 protected:
  explicit ClipboardReadingFacility(SourceFactory make_source) : make_source_(std::move(make_source)) {}

  // "<name>|<operation>", answered with what the reader's `ask` or `read` gives.
  void add_question(webshell::CommandRegistry& registry, std::string_view operation,
                    void (ClipboardReader::*ask)(ClipboardReader::HasDone));
  void add_read(webshell::CommandRegistry& registry, std::string_view operation,
                void (ClipboardReader::*read)(ClipboardReader::ReadDone));

 private:
  SourceFactory make_source_;
  std::unique_ptr<ClipboardSource> source_;
  std::unique_ptr<ClipboardReader> reader_;
};

class ClipboardFacility final : public ClipboardReadingFacility {
 public:
  explicit ClipboardFacility(SourceFactory make_source = make_gtk_clipboard_source)
      : ClipboardReadingFacility(std::move(make_source)) {}

  std::string_view name() const override { return "clipboard"; }
  void register_commands(webshell::CommandRegistry& registry) override;
};

class ClipboardManagerFacility final : public ClipboardReadingFacility {
 public:
  explicit ClipboardManagerFacility(SourceFactory make_source = make_gtk_clipboard_source)
      : ClipboardReadingFacility(std::move(make_source)) {}

  std::string_view name() const override { return "clipboard_manager"; }
  void register_commands(webshell::CommandRegistry& registry) override;
};

}  // namespace clipboard
