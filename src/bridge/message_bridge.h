// The message bridge's texts. The bridge itself is the panel's
// userContentController (bridge/message_bridge.cpp): the one door through which the
// page asks for anything. The platform's own guard against frames that must not reach the bridge
// answers with kBridgeRefusal too, so the page sees one refusal whoever gave it.
#pragma once

#include "bridge/reply.h"
#include "platform/web_view.h"

#include <memory>

namespace zindle {

inline constexpr const char* kBridgeRefusal = "허용되지 않은 요청";
inline constexpr const char* kStaleEpochRefusal =
    "저장소가 변경되어 이전 저장 요청을 취소했어요. 다시 시도해주세요.";
inline constexpr const char* kQuittingRefusal = "앱을 종료하는 중이에요.";
inline constexpr const char* kRevealInNativeListRefusal =
    "기본 테마의 보호 내용은 카드에서 확인해주세요.";
inline constexpr const char* kControllerGoneText = "앱 연결이 종료되었어요.";
inline constexpr const char* kThemeChangedText = "테마가 변경되어 이전 보기 요청을 취소했어요.";

// The reply callback of one accepted message. It passes the command's answer on to
// `replyHandler`, unless by then the controller is gone or, for a reveal command,
// the native card list has come into use; then it answers with that text instead.
// However often it is called, `replyHandler` runs once.
} // namespace zindle
