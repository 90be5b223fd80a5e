#pragma once
// The script the facility puts into every page.

#include <string>

namespace notification {

// Replaces window.Notification with a constructor that shows the notification through
// "notification|notify" (title and body), and settles Notification.permission once at load from
// "notification|is_permission_granted".
std::string notification_page_script();

}  // namespace notification
