#pragma once
// A parsed build-time constant, or why it failed to parse.
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>

namespace app_context {

template <class T>
class ParseResult {
 public:
  ParseResult(T value) : state_(std::move(value)) {}
  static ParseResult failure(std::string message) { return ParseResult(Error{std::move(message)}); }

  bool ok() const { return std::holds_alternative<T>(state_); }
  const T& value() const { return std::get<T>(state_); }
  const std::string& error() const { return std::get<Error>(state_).message; }

  // The constants are fixed at build time, so a failure here is a build fault: it stops the start.
  T unwrap() && {
    if (!ok()) throw std::runtime_error("called `Result::unwrap()` on an `Err` value: " + error());
    return std::get<T>(std::move(state_));
  }

 private:
  struct Error {
    std::string message;
  };
  explicit ParseResult(Error error) : state_(std::move(error)) {}
  std::variant<T, Error> state_;
};

}  // namespace app_context
