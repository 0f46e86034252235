// The value types shared by the native card list: its palette, the revealed value a
// row may show for a protected card, and every intent the list raises.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zindle {

// Grey levels (white 0 to 1, opaque) of the list's light palette.
namespace NativeCardStyle {
inline constexpr double ink = 0.09;
inline constexpr double secondary = 0.47;
inline constexpr double line = 0.89;
inline constexpr double background = 0.965;
inline constexpr double accent = 0.22;
} // namespace NativeCardStyle

// A protected card whose content may be shown: `value` is empty when masked;
// `remainingSeconds` is already rounded up by the producer.
struct NativeCardRead {
  std::string value;
  double remainingSeconds = 0;
  bool masked = false;
  bool operator==(const NativeCardRead&) const = default;
};

// One intent of the list. Only the fields of its kind are set; the kinds are in
// their fixed order.
struct NativeCardAction {
  enum class Kind {
    add,
    edit,
    copy,
    copySelection,
    preview,
    revealSource,
    export_,
    unlock,
    toggleMask,
    lock,
    pin,
    delete_,
    reorder,
    moveGroup,
  };

  Kind kind = Kind::add;
  std::string type;       // add
  std::string id;         // the row actions
  std::int64_t start = 0; // copySelection: UTF-16 offsets, end exclusive
  std::int64_t end = 0;
  std::string text;             // copySelection
  bool pinned = false;          // pin: the new state
  std::vector<std::string> ids; // delete_, reorder (the whole new order), moveGroup

  static NativeCardAction add(std::string type) {
    NativeCardAction a;
    a.type = std::move(type);
    return a;
  }
  static NativeCardAction forCard(Kind kind, std::string id) {
    NativeCardAction a;
    a.kind = kind;
    a.id = std::move(id);
    return a;
  }
  static NativeCardAction copySelection(std::string id, std::int64_t start, std::int64_t end,
                                        std::string text) {
    NativeCardAction a = forCard(Kind::copySelection, std::move(id));
    a.start = start;
    a.end = end;
    a.text = std::move(text);
    return a;
  }
  static NativeCardAction pin(std::string id, bool pinned) {
    NativeCardAction a = forCard(Kind::pin, std::move(id));
    a.pinned = pinned;
    return a;
  }
  static NativeCardAction forCards(Kind kind, std::vector<std::string> ids) {
    NativeCardAction a;
    a.kind = kind;
    a.ids = std::move(ids);
    return a;
  }

  bool operator==(const NativeCardAction&) const = default;
};

} // namespace zindle
