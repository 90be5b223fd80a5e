/*
 * Compiles and runs glob-style label patterns over decoded code points. parse turns the pattern
 * into tokens: a literal character, "?" for any one character, "*" for any run of characters, and
 * a "[...]" set with ranges, negated by "!" or "^". matches walks a label against these tokens,
 * backtracking only to the most recent "*". Both the pattern and the label are decoded by the same
 * lenient UTF-8 reader.
 */
#include "app_context/wildcard_pattern.hpp"

#include <algorithm>

namespace app_context {
namespace {

using Token = WildcardPattern::Token;

// Labels come from JSON and are valid UTF-8; a stray byte still counts as
// one character, so matching never fails on it.
std::u32string decode_utf8(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // The leading bits choose the length, and 0 marks a byte that cannot start a sequence.
    const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    bool well_formed = length != 0 && i + length <= text.size();
    // The mask keeps the payload bits of the lead: 0x1F for two bytes, 0x0F for three, 0x07 for
    // four.
    char32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; well_formed && k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      well_formed = (next >> 6) == 0x2;
      code = (code << 6) | (next & 0x3F);
    }
    // A bad byte becomes a single code point equal to its own value, and decoding resumes at the
    // next byte.
    if (!well_formed) {
      out.push_back(lead);
      ++i;
      continue;
    }
    out.push_back(code);
    i += length;
  }
  return out;
}

bool matches_one(const Token& token, char32_t c) {
  switch (token.kind) {
    case Token::Kind::Literal:
      return token.literal == c;
    case Token::Kind::AnyOne:
      return true;
    case Token::Kind::Set: {
      const bool member = std::any_of(token.ranges.begin(), token.ranges.end(),
                                      [c](const auto& r) { return r.first <= c && c <= r.last; });
      // The negated flag flips membership, so "[!a]" accepts every character except "a".
      return member != token.negated;
    }
    case Token::Kind::AnyRun:
      // A run never matches a single character here; matches handles runs itself.
      break;
  }
  return false;
}

}  // namespace

ParseResult<WildcardPattern> WildcardPattern::parse(std::string_view text) {
  const std::u32string chars = decode_utf8(text);
  const auto fail = [&](std::string why) {
    return ParseResult<WildcardPattern>::failure("invalid label pattern \"" + std::string(text) + "\": " + why);
  };
  std::vector<Token> tokens;
  for (std::size_t i = 0; i < chars.size(); ++i) {
    const char32_t c = chars[i];
    if (c == U'*') {
      // Consecutive stars are merged into one token, since "**" matches the same labels as "*".
      if (tokens.empty() || tokens.back().kind != Token::Kind::AnyRun) tokens.push_back({Token::Kind::AnyRun});
    } else if (c == U'?') {
      tokens.push_back({Token::Kind::AnyOne});
    } else if (c == U'[') {
      const std::size_t open = i;
      Token set{Token::Kind::Set};
      ++i;
      if (i < chars.size() && (chars[i] == U'!' || chars[i] == U'^')) {
        set.negated = true;
        ++i;
      }
      // A "]" right after the opening (and any negation) is a member, not the end.
      for (bool first = true; i < chars.size() && (first || chars[i] != U']'); first = false, ++i) {
        const char32_t from = chars[i];
        // A "-" right before the closing "]" is a literal, so "[a-]" holds "a" and "-".
        if (i + 2 < chars.size() && chars[i + 1] == U'-' && chars[i + 2] != U']') {
          const char32_t to = chars[i + 2];
          if (to < from) return fail("reversed range in the set at character " + std::to_string(open));
          set.ranges.push_back({from, to});
          i += 2;
        } else {
          set.ranges.push_back({from, from});
        }
      }
      // The set consumed the rest of the pattern without a closing "]".
      if (i >= chars.size()) return fail("unclosed set at character " + std::to_string(open));
      tokens.push_back(std::move(set));
    } else {
      tokens.push_back({Token::Kind::Literal, c});
    }
  }
  return WildcardPattern(std::string(text), std::move(tokens));
}

bool WildcardPattern::matches(std::string_view label) const {
  const std::u32string chars = decode_utf8(label);
  // Greedy scan that, on a mismatch, lets the last "*" take one more
  // character: earlier stars never need to, so there is no exponential
  // backtracking.
  std::size_t t = 0, c = 0;
  // star is the index of the last "*" token seen, and resume is the label position that star
  // currently absorbs up to.
  std::size_t star = std::u32string::npos, resume = 0;
  while (c < chars.size()) {
    if (t < tokens_.size() && tokens_[t].kind == Token::Kind::AnyRun) {
      star = t++;
      resume = c;
    } else if (t < tokens_.size() && matches_one(tokens_[t], chars[c])) {
      ++t;
      ++c;
    } else if (star != std::u32string::npos) {
      t = star + 1;
      c = ++resume;
    } else {
      return false;
    }
  }
  while (t < tokens_.size() && tokens_[t].kind == Token::Kind::AnyRun) ++t;
  return t == tokens_.size();
}

}  // namespace app_context
