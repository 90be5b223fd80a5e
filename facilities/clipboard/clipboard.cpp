/*
 * Answers the pages' clipboard questions through a `ClipboardSource` without blocking. Each reader
 * method first asks which types are offered, and only if the wanted type is among them requests
 * its bytes or text, then decodes and size-checks the result before calling `done`. Both
 * facilities create the source and the reader at set-up and register commands that call a reader
 * member through a member pointer. The result is turned into a resolved or rejected reply.
 * Commands dereference `reader_` when called, so they rely on `setup` having run.
 */
#include "clipboard.hpp"

#include <utility>

#include <app_context/utf8.hpp>

#include "clipboard_content.hpp"

namespace clipboard {
namespace {

// The same text answers both "type not offered" and "fetch failed", so a page cannot tell the two
// apart.
constexpr std::string_view kNoString = "No string found";

// What a page may be handed: at most kMaxContentBytes.
webshell::Result<std::string> within_limit(std::string_view kind, std::string content) {
  // The limit is checked after decoding, on the UTF-8 result. For example, 3 MiB of UTF-16 made of
  // two-byte characters that each take three bytes in UTF-8 decodes to 4.5 MiB and is refused.
  if (content.size() > kMaxContentBytes) {
    return webshell::make_error("The clipboard's " + std::string(kind) + " is too large (" +
                                std::to_string(content.size()) + " bytes; the limit is 4 MiB)");
  }
  return content;
}

}  // namespace

void ClipboardReader::has_html(HasDone done) {
  // The `has_*` questions only look at the target list; no content is fetched.
  source_.request_targets([done = std::move(done)](std::vector<std::string> targets) { done(offers_html(targets)); });
}

void ClipboardReader::has_rtf(HasDone done) {
  // True as soon as any of the `kRtfTargets` is offered.
  source_.request_targets(
      [done = std::move(done)](std::vector<std::string> targets) { done(!rtf_target(targets).empty()); });
}

void ClipboardReader::has_text(HasDone done) {
  source_.request_targets([done = std::move(done)](std::vector<std::string> targets) { done(offers_text(targets)); });
}

// Only a type that the clipboard lists is read: some programs answer any request with what they hold.
void ClipboardReader::read_html(ReadDone done) {
  // The callback captures `this`, so the reader must outlive pending requests. It is `mutable` so
  // that `done` can be moved into the inner callback.
  source_.request_targets([this, done = std::move(done)](std::vector<std::string> targets) mutable {
    if (!offers_html(targets)) return done(webshell::make_error(std::string(kNoString)));
    source_.request_bytes(std::string(kHtmlTarget), [done = std::move(done)](std::optional<std::string> bytes) {
      if (!bytes) return done(webshell::make_error(std::string(kNoString)));
      done(within_limit("HTML", decode_markup(*bytes)));
    });
  });
}

void ClipboardReader::read_rtf(ReadDone done) {
  source_.request_targets([this, done = std::move(done)](std::vector<std::string> targets) mutable {
    // Uses the offered RTF type that ranks highest in `kRtfTargets`, whatever order the clipboard
    // lists them in.
    const std::string target = rtf_target(targets);
    if (target.empty()) return done(webshell::make_error(std::string(kNoString)));
    source_.request_bytes(target, [done = std::move(done)](std::optional<std::string> bytes) {
      if (!bytes) return done(webshell::make_error(std::string(kNoString)));
      done(within_limit("RTF", decode_rtf(*bytes)));
    });
  });
}

void ClipboardReader::read_text(ReadDone done) {
  source_.request_targets([this, done = std::move(done)](std::vector<std::string> targets) mutable {
    if (!offers_text(targets)) return done(webshell::make_error(std::string(kNoString)));
    // The text is requested through `request_text` rather than a single target, since the source
    // converts from whichever text type is present.
    source_.request_text([done = std::move(done)](std::optional<std::string> text) {
      if (!text) return done(webshell::make_error(std::string(kNoString)));
      // Text is repaired into valid UTF-8 before its size is checked.
      done(within_limit("text", app_context::to_valid_utf8(*text)));
    });
  });
}

webshell::Result<void> ClipboardReadingFacility::setup(webshell::App&) {
  source_ = make_source_();
  // The reader keeps a reference to `*source_`. Because `reader_` is declared after `source_`, it
  // is destroyed first, so the reference never outlives the source.
  reader_ = std::make_unique<ClipboardReader>(*source_);
  return {};
}

void ClipboardReadingFacility::add_question(webshell::CommandRegistry& registry, std::string_view operation,
                                            void (ClipboardReader::*ask)(ClipboardReader::HasDone)) {
  // The command name is "<facility name>|<operation>"; the reply is copied into the reader's
  // callback and resolved with the boolean.
  registry.add(std::string(name()) + "|" + std::string(operation),
               [this, ask](webshell::App&, const webshell::CallContext&, nlohmann::json, webshell::Reply reply) {
                 ((*reader_).*ask)([reply](bool offered) { reply.resolve(offered); });
               });
}

void ClipboardReadingFacility::add_read(webshell::CommandRegistry& registry, std::string_view operation,
                                        void (ClipboardReader::*read)(ClipboardReader::ReadDone)) {
  // A successful read resolves with the text; a failure rejects with the reader's error message.
  registry.add(std::string(name()) + "|" + std::string(operation),
               [this, read](webshell::App&, const webshell::CallContext&, nlohmann::json, webshell::Reply reply) {
                 ((*reader_).*read)([reply](webshell::Result<std::string> content) {
                   if (content) {
                     reply.resolve(std::move(content).value());
                   } else {
                     reply.reject(content.error());
                   }
                 });
               });
}

// The full clipboard facility registers six commands; any operation not registered here is
// unavailable.
void ClipboardFacility::register_commands(webshell::CommandRegistry& registry) {
  add_question(registry, "has_html", &ClipboardReader::has_html);
  add_question(registry, "has_rtf", &ClipboardReader::has_rtf);
  add_question(registry, "has_text", &ClipboardReader::has_text);
  add_read(registry, "read_html", &ClipboardReader::read_html);
  add_read(registry, "read_rtf", &ClipboardReader::read_rtf);
  add_read(registry, "read_text", &ClipboardReader::read_text);
}

// The manager offers only `read_text`.
void ClipboardManagerFacility::register_commands(webshell::CommandRegistry& registry) {
  add_read(registry, "read_text", &ClipboardReader::read_text);
}

}  // namespace clipboard
