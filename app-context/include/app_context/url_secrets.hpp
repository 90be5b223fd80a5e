#pragma once
// What of a URL may be shown on the program's outputs: a query or a fragment can carry tokens
// (a sign-in link carries its tokens in the fragment), so shown text never holds either.

#include <cstddef>
#include <string>
#include <string_view>

namespace app_context {

// Where the query or fragment of `text` begins (its first "?" or "#") when `text` is a URL (it
// starts with a scheme and a colon); std::string_view::npos otherwise, or when it has neither.
std::size_t url_secret_start(std::string_view text);

// `text` with every URL in it (a scheme and a colon, up to a space, a quote or an angle bracket)
// cut before its query or fragment, which "…" stands for. Other text is kept as it is.
std::string without_url_secrets(std::string_view text);

}  // namespace app_context
