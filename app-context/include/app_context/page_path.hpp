#pragma once
#include <string>
#include <string_view>

namespace app_context {

// The file name an app-page request asks for: query and fragment cut off, the app-page origin
// stripped (any other URI asks for nothing), one trailing "/" removed, percent-decoded with
// invalid UTF-8 replaced, the leading "/" dropped; nothing left means "index.html".
// A "%" that does not start two hexadecimal digits is kept as it stands.
std::string page_name_from_uri(std::string_view request_uri);

}  // namespace app_context
