// The clipboard through GTK's asynchronous requests: the answer arrives on the main loop, which
// keeps running meanwhile (the waiting calls would spin a nested loop inside a bridge call).
#include <gtk/gtk.h>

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

void on_text(GtkClipboard*, const gchar* text, gpointer data) noexcept {
  answer<ClipboardSource::BytesDone>(data, text ? std::optional<std::string>(text) : std::nullopt);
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
