/*
 * Parses, prints and orders semantic versions. parse_semver reads three dot-separated numbers with
 * read_number, then an optional "-" pre-release and an optional "+" build list, each checked by
 * identifier_error. Every problem comes back as a ParseResult failure carrying a readable message.
 * Ordering compares the numbers first, then the pre-release, where a version without one ranks
 * higher. Build metadata is compared last, with compare_identifiers breaking ties field by field.
 */
#include "app_context/semver.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

namespace app_context {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_identifier_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}
// An empty text is not numeric, so compare_identifiers treats an empty part as a word.
bool is_numeric(std::string_view s) { return !s.empty() && std::all_of(s.begin(), s.end(), is_digit); }

std::string describe(char c) { return std::string("unexpected character '") + c + "'"; }

// Reads one of the three numbers at `pos`, leaving `pos` after it.
ParseResult<std::uint64_t> read_number(std::string_view text, std::size_t& pos, const char* what) {
  if (pos >= text.size())
    return ParseResult<std::uint64_t>::failure(std::string("unexpected end of input while parsing ") + what);
  if (!is_digit(text[pos]))
    return ParseResult<std::uint64_t>::failure(describe(text[pos]) + " while parsing " + what);
  std::size_t start = pos;
  std::uint64_t value = 0;
  constexpr auto max = std::numeric_limits<std::uint64_t>::max();
  while (pos < text.size() && is_digit(text[pos])) {
    unsigned digit = static_cast<unsigned>(text[pos] - '0');
    // Tests value*10 + digit > max without overflowing. At value 1844674407370955161, digit 5
    // gives exactly max, but digit 6 fails because (max-6)/10 is 1844674407370955160.
    if (value > (max - digit) / 10)
      return ParseResult<std::uint64_t>::failure(std::string("value of ") + what + " exceeds " + std::to_string(max));
    value = value * 10 + digit;
    ++pos;
  }
  // Checked after the whole run is read, so "0" is accepted but "01" fails and does not stop at
  // the first zero.
  if (text[start] == '0' && pos - start > 1)
    return ParseResult<std::uint64_t>::failure(std::string("invalid leading zero in ") + what);
  return value;
}

// Checks a dot-separated identifier list; `numbers_strict` forbids leading zeros in numeric ones.
std::optional<std::string> identifier_error(std::string_view list, const char* what, bool numbers_strict) {
  std::size_t start = 0;
  while (true) {
    // When no dot remains, find returns npos and min clamps it to the end of the list.
    std::size_t end = std::min(list.find('.', start), list.size());
    std::string_view part = list.substr(start, end - start);
    // Rejects "alpha..1", a leading or trailing dot, and an empty list such as the text after
    // "1.2.3+".
    if (part.empty()) return std::string("empty identifier segment in ") + what;
    for (char c : part)
      if (!is_identifier_char(c)) return describe(c) + " while parsing " + what;
    // Only for pre-release: "01" is an error there, but build metadata may keep it.
    if (numbers_strict && is_numeric(part) && part.size() > 1 && part[0] == '0')
      return std::string("invalid leading zero in ") + what;
    if (end == list.size()) return std::nullopt;
    start = end + 1;
  }
}

// Splits without validating; callers pass lists that parse_semver has already checked.
std::vector<std::string_view> split_dots(std::string_view s) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t end = std::min(s.find('.', start), s.size());
    parts.push_back(s.substr(start, end - start));
    if (end == s.size()) return parts;
    start = end + 1;
  }
}

// Digits-only texts by value; leading zeros (only possible in build metadata) break ties by length.
std::strong_ordering compare_numeric(std::string_view a, std::string_view b) {
  // An all-zero text strips to empty, so "000" compares equal in value to "0".
  auto strip = [](std::string_view s) {
    std::size_t i = s.find_first_not_of('0');
    return i == std::string_view::npos ? std::string_view{} : s.substr(i);
  };
  std::string_view sa = strip(a), sb = strip(b);
  // With leading zeros stripped, the longer digit string is the larger number, so values of any
  // length compare without overflow.
  if (auto c = sa.size() <=> sb.size(); c != 0) return c;
  if (auto c = sa.compare(sb) <=> 0; c != 0) return c;
  // Equal values fall back to raw length, so "7" sorts before "007".
  return a.size() <=> b.size();
}

// Identifier by identifier: numbers below words, numbers by value, words in ASCII order;
// a list that is a prefix of the other sorts first.
std::strong_ordering compare_identifiers(std::string_view a, std::string_view b) {
  auto pa = split_dots(a), pb = split_dots(b);
  for (std::size_t i = 0; i < std::min(pa.size(), pb.size()); ++i) {
    bool na = is_numeric(pa[i]), nb = is_numeric(pb[i]);
    // A numeric identifier always sorts below a word, whichever side it is on.
    std::strong_ordering c = na && nb ? compare_numeric(pa[i], pb[i])
                             : na     ? std::strong_ordering::less
                             : nb     ? std::strong_ordering::greater
                                      : pa[i].compare(pb[i]) <=> 0;
    if (c != 0) return c;
  }
  // All shared identifiers are equal, so the shorter list sorts first: "alpha" comes before
  // "alpha.1".
  return pa.size() <=> pb.size();
}

}  // namespace

std::strong_ordering Semver::operator<=>(const Semver& other) const {
  if (auto c = major <=> other.major; c != 0) return c;
  if (auto c = minor <=> other.minor; c != 0) return c;
  if (auto c = patch <=> other.patch; c != 0) return c;
  // A release outranks its pre-releases, so 1.0.0-alpha is less than 1.0.0.
  if (pre.empty() != other.pre.empty())
    return pre.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  if (!pre.empty())
    if (auto c = compare_identifiers(pre, other.pre); c != 0) return c;
  // Absent build metadata sorts before present metadata. For empty against "x" this compares 0
  // with 1, and two empty builds compare equal.
  if (build.empty() || other.build.empty()) return !build.empty() <=> !other.build.empty();
  return compare_identifiers(build, other.build);
}

// Writes the same shape that parse_semver reads; "-" and "+" appear only when their parts are
// non-empty.
std::string Semver::to_string() const {
  std::string s = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  if (!pre.empty()) s += "-" + pre;
  if (!build.empty()) s += "+" + build;
  return s;
}

ParseResult<Semver> parse_semver(std::string_view text) {
  using R = ParseResult<Semver>;
  if (text.empty()) return R::failure("empty string, expected a semantic version");
  Semver v;
  std::size_t pos = 0;
  // names and fields are indexed together, so each of the three numbers reports its own name in
  // errors.
  const char* names[] = {"major version number", "minor version number", "patch version number"};
  std::uint64_t* fields[] = {&v.major, &v.minor, &v.patch};
  for (int i = 0; i < 3; ++i) {
    if (i > 0) {
      if (pos >= text.size()) return R::failure(std::string("unexpected end of input while parsing ") + names[i]);
      // The error names the number just read, for example a "," after the major number.
      if (text[pos] != '.') return R::failure(describe(text[pos]) + " after " + names[i - 1]);
      ++pos;
    }
    auto number = read_number(text, pos, names[i]);
    if (!number.ok()) return R::failure(number.error());
    *fields[i] = number.value();
  }
  std::string_view rest = text.substr(pos);
  // Only "-" or "+" may follow the patch number.
  if (!rest.empty() && rest[0] != '-' && rest[0] != '+')
    return R::failure(describe(rest[0]) + " after patch version number");
  std::size_t plus = rest.find('+');
  if (!rest.empty() && rest[0] == '-') {
    // The pre-release runs from just after "-" up to the first "+". For "-rc.1+b5", plus is 5 and
    // the pre-release is substr(1, 4), which is "rc.1".
    std::string_view pre = rest.substr(1, plus == std::string_view::npos ? std::string_view::npos : plus - 1);
    if (auto e = identifier_error(pre, "pre-release identifier", true)) return R::failure(*e);
    v.pre = pre;
  }
  // A "-" after "+" belongs to the build metadata, since only the first "+" splits the text.
  if (plus != std::string_view::npos) {
    std::string_view build = rest.substr(plus + 1);
    if (auto e = identifier_error(build, "build metadata", false)) return R::failure(*e);
    v.build = build;
  }
  return v;
}

}  // namespace app_context
