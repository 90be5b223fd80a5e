#pragma once
// A GTK window hosting one WebKit web view with its own content manager, so that the bridge
// always knows which view sent a message.

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <webkit2/webkit2.h>

#include <webshell/platform.hpp>

namespace webshell::gtk {

// The live web views of the application: each new view is made related to one of them, so all
// share one web process.
class ViewFamily {
 public:
  WebKitWebView* any() const;  // null when there is none
  void add(WebKitWebView* view);
  void remove(WebKitWebView* view);

  // The shared web process of `view` died: `recover(nullptr)` runs at once for the first view
  // that reports it, `recover(leader)` for the others once that first view (the leader) has
  // committed its page again in a new process.
  void after_crash(WebKitWebView* view, std::function<void(WebKitWebView* leader)> recover);
  void committed(WebKitWebView* view);

 private:
  void resume_waiting();

  std::vector<WebKitWebView*> views_;
  WebKitWebView* recovering_ = nullptr;
  std::vector<std::pair<WebKitWebView*, std::function<void(WebKitWebView*)>>> waiting_;
};

// Whether the default screen has a compositor: only then can a window be see-through.
bool screen_is_composited();

std::unique_ptr<WindowBackend> make_gtk_window(WebKitWebContext* context, ViewFamily& family, const WindowSpec& spec,
                                               WindowObserver& observer);

}  // namespace webshell::gtk
