/*
 * Lists the core facilities in setup order: the window facility, then the event facility.
 */
#include "core/core_facilities.hpp"

namespace webshell::detail {

std::vector<std::unique_ptr<Facility>> core_facilities() {
  std::vector<std::unique_ptr<Facility>> facilities;
  facilities.push_back(make_window_facility());
  facilities.push_back(make_event_facility());
  return facilities;
}

}  // namespace webshell::detail
