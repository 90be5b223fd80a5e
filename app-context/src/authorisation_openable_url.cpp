#include <locale>
#include <regex>

#include "app_context/authorisation.hpp"

namespace app_context {

bool is_openable_url(std::string_view url) {
  // The classic locale keeps \w to [A-Za-z0-9_] whatever locale the process runs in.
  static const std::regex validator = [] {
    std::regex re;
    re.imbue(std::locale::classic());
    re.assign(R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)", std::regex::ECMAScript);
    return re;
  }();
  return std::regex_search(url.begin(), url.end(), validator);
}

}  // namespace app_context
