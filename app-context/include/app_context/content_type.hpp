#pragma once
#include <string_view>

namespace app_context {

// The content type of a served file: a recognised signature at the start of the bytes decides
// (not for names ending in ".svg"), otherwise the name's extension.
std::string_view content_type_for(std::string_view name, std::string_view bytes);

}  // namespace app_context
