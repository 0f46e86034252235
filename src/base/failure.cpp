/*
 * Converts errno values and caught exceptions into Failure objects or user-facing text. A held
 * exception is examined by rethrowing it and catching it by type.
 */
#include "base/failure.h"

#include <cstring>

namespace zindle {

Failure posixFailure(int err) {
  char buffer[256];
  // GNU strerror_r may return a static string instead of filling the buffer.
  const char* text = strerror_r(err, buffer, sizeof buffer);
  return Failure(kPosixErrorDomain, err, text ? text : "Unknown error");
}

std::string errorText(const std::exception& error) {
  return error.what();
}

// `error` must not be null, since rethrowing a null pointer is undefined.
Failure failureOf(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const Failure& failure) {
    return failure;
  } catch (...) {
    return userFailure(errorText(error));
  }
}

std::string errorText(std::exception_ptr error) {
  if (!error)
    return {};
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "알 수 없는 오류";
  }
}

} // namespace zindle
