// The clipboard through GTK's asynchronous requests: the answer arrives on the main loop, which
// keeps running meanwhile (the waiting calls would spin a nested loop inside a bridge call).
#include <gtk/gtk.h>

#include <iterator>
#include <memory>
#include <utility>

#include "clipboard_source.hpp"

namespace clipboard {
namespace {

template <class Done, class... Args>
void answer(gpointer data, Args&&... args) noexcept {
  std::unique_ptr<Done> done(static_cast<Done*>(data));
  try {
    (*done)(std::forward<Args>(args)...);
  } catch (...) {
    // Nothing may cross GTK's callback; the reply of a failed answer rejects when it is dropped.
  }
}

void on_targets(GtkClipboard*, GdkAtom* atoms, gint count, gpointer data) noexcept {
  std::vector<std::string> targets;
  for (gint i = 0; atoms && i < count; ++i) {
    gchar* name = gdk_atom_name(atoms[i]);
    targets.emplace_back(name);
    g_free(name);
  }
  answer<ClipboardSource::TargetsDone>(data, std::move(targets));
}

void on_bytes(GtkClipboard*, GtkSelectionData* selection, gpointer data) noexcept {
  std::optional<std::string> bytes;
  const gint length = selection ? gtk_selection_data_get_length(selection) : -1;
  if (length >= 0) {
    const guchar* start = gtk_selection_data_get_data(selection);
    bytes.emplace(reinterpret_cast<const char*>(start), static_cast<size_t>(length));
  }
  answer<ClipboardSource::BytesDone>(data, std::move(bytes));
}

// The UTF-8 text types, whose bytes are read as they stand when GTK turns their text down.
constexpr const char* kUtf8TextTargets[] = {"UTF8_STRING", "text/plain;charset=utf-8"};

// GTK gives no text for bytes that are not valid UTF-8, though the clipboard holds text: the
// bytes of a UTF-8 type are then read as they are, and the reader replaces what is broken.
struct RawTextRequest {
  ClipboardSource::BytesDone done;
  size_t next_target = 0;
};

void on_raw_text(GtkClipboard* clipboard, GtkSelectionData* selection, gpointer data) noexcept {
  std::unique_ptr<RawTextRequest> request(static_cast<RawTextRequest*>(data));
  const bool answered = selection && gtk_selection_data_get_length(selection) >= 0;
  if (!answered && request->next_target < std::size(kUtf8TextTargets)) {
    const char* target = kUtf8TextTargets[request->next_target++];
    gtk_clipboard_request_contents(clipboard, gdk_atom_intern(target, FALSE), on_raw_text, request.release());
    return;
  }
  on_bytes(clipboard, selection, new ClipboardSource::BytesDone(std::move(request->done)));
}

void on_text(GtkClipboard* clipboard, const gchar* text, gpointer data) noexcept {
  if (text) return answer<ClipboardSource::BytesDone>(data, std::optional<std::string>(text));
  std::unique_ptr<ClipboardSource::BytesDone> done(static_cast<ClipboardSource::BytesDone*>(data));
  on_raw_text(clipboard, nullptr, new RawTextRequest{std::move(*done)});
}

class GtkClipboardSource final : public ClipboardSource {
 public:
  GtkClipboardSource() : clipboard_(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD)) {}

  void request_targets(TargetsDone done) override {
    gtk_clipboard_request_targets(clipboard_, on_targets, new TargetsDone(std::move(done)));
  }
  void request_bytes(const std::string& target, BytesDone done) override {
    gtk_clipboard_request_contents(clipboard_, gdk_atom_intern(target.c_str(), FALSE), on_bytes,
                                   new BytesDone(std::move(done)));
  }
  void request_text(BytesDone done) override {
    gtk_clipboard_request_text(clipboard_, on_text, new BytesDone(std::move(done)));
  }

 private:
  GtkClipboard* clipboard_;  // owned by GTK
};

}  // namespace

std::unique_ptr<ClipboardSource> make_gtk_clipboard_source() { return std::make_unique<GtkClipboardSource>(); }

}  // namespace clipboard
