#pragma once
// The shell's own core facilities, set up before every added one: the window facility
// ("window|…", "webview|…") and the event broadcast ("event|…").

#include <memory>
#include <vector>

#include <webshell/facility.hpp>

namespace webshell::detail {

std::unique_ptr<Facility> make_window_facility();
std::unique_ptr<Facility> make_event_facility();

// In the order they are set up.
std::vector<std::unique_ptr<Facility>> core_facilities();

}  // namespace webshell::detail
