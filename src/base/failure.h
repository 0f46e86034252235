// Failure is the one error type of Zindle. A failure carries the domain of whoever
// raised it, a code, and the text shown to the user. Handlers reply or show
// `description()` as it stands; Korean user messages come from `userFailure`.
#pragma once

#include <exception>
#include <string>
#include <utility>

namespace zindle {

inline constexpr const char* kAppErrorDomain = "Tindlebox";
inline constexpr const char* kPosixErrorDomain = "POSIX";

class Failure : public std::exception {
public:
  Failure(std::string domain, long code, std::string description)
      : domain_(std::move(domain)), code_(code), description_(std::move(description)) {}

  const std::string& domain() const { return domain_; }
  long code() const { return code_; }
  const std::string& description() const { return description_; }
  const char* what() const noexcept override { return description_.c_str(); }

private:
  std::string domain_;
  long code_;
  std::string description_;
};

// The user-facing error: domain "Tindlebox", code 1, the given text.
inline Failure userFailure(std::string text) {
  return Failure(kAppErrorDomain, 1, std::move(text));
}

// An error of the POSIX domain whose code is `err` and whose text is the C library's.
Failure posixFailure(int err);

// The user-facing text of any exception that reaches a handler.
std::string errorText(const std::exception& error);
std::string errorText(std::exception_ptr error);

// The Failure `error` holds, or a user-facing one with its text.
Failure failureOf(const std::exception_ptr& error);

} // namespace zindle
