// The button labels our dialogs share. GTK's stock labels would speak the locale's
// language; these are the application's own.
#pragma once

namespace zindle {

inline constexpr const char* kOkLabel = "확인";
inline constexpr const char* kCancelLabel = "취소";
inline constexpr const char* kOpenLabel = "열기";

} // namespace zindle
