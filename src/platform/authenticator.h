// Authenticator proves that the user of this computer is present, by the login
// password. Each request gets a fresh AuthenticationContext: it is told the reason
// to show, evaluated once over the panel, and invalidated when its request ends.
// Nothing is reused from an earlier evaluation. `authenticated()` holds exactly
// while an evaluation succeeded and the context has not been invalidated since; it
// may be asked from any thread, and the protection key is read only under it.
#pragma once

#include "base/failure.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace zindle {

class PanelWindow;

inline constexpr const char* kAuthenticationErrorDomain = "Authentication";

// Codes of the errors an evaluation ends with.
namespace authentication_error {
inline constexpr long failed = -1;       // the password was wrong every time
inline constexpr long userCancel = -2;   // the user closed the dialog
inline constexpr long systemCancel = -4; // the session or the system ended it
inline constexpr long notAvailable = -6; // the authentication back end cannot be used
inline constexpr long appCancel = -9;    // invalidated while it ran
} // namespace authentication_error

class AuthenticationContext {
public:
  // Success, or the error; a failure may also come without one. Called once, on any
  // thread.
  using Reply = std::function<void(bool success, std::optional<Failure> error)>;

  virtual ~AuthenticationContext() = default;

  virtual void setLocalizedReason(const std::string& reason) = 0;
  // Asks the user, in a dialog over `parent` when given. Main thread; once per
  // context (a second call is answered with an error).
  virtual void evaluate(PanelWindow* parent, Reply reply) = 0;
  // Ends a running evaluation (its reply then is appCancel) and withdraws a
  // success. Main thread.
  virtual void invalidate() = 0;
  // Any thread.
  virtual bool authenticated() const = 0;
};

class Authenticator {
public:
  virtual ~Authenticator() = default;

  virtual std::shared_ptr<AuthenticationContext> makeContext() = 0;
  // Whether the back end can be started at all; asks the user nothing. Any thread.
  virtual bool available() = 0;
};

} // namespace zindle
