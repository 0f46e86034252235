#include "bridge/page_scripts.h"

#include "base/unicode.h"

namespace zindle {

namespace {

constexpr std::string_view kEventPrefix = "(()=>{const e=";
constexpr std::string_view kEventSuffix =
    ";window.dispatchEvent(new CustomEvent(e.name,{detail:e.detail}));})()";

} // namespace

std::string bootstrapScript(const Json& state, std::string_view epoch) {
  std::string json;
  try {
    json = toJsonText(state);
  } catch (const std::exception&) {
    json = "{}";
  }
  return bootstrapScriptFromText(json, epoch);
}

// The state goes in as one string literal that JSON.parse reads, the form WebKit
// takes in fastest at thousands of cards; JSON.parse, unlike an object literal, makes
// "__proto__" an own key. Everything past ASCII is escaped, so that the script stays
// one byte a character on its way to the web process; the JSON text has no raw
// control characters.
std::string bootstrapScriptFromText(std::string_view stateText, std::string_view epoch) {
  constexpr std::string_view head = "window.__initialState=JSON.parse('";
  constexpr std::string_view middle = "');window.__quovinStateEpoch='";
  constexpr std::string_view tail = "';window.__quovinNativeCards=true;";
  constexpr char kHex[] = "0123456789abcdef";
  std::string script;
  script.reserve(head.size() + stateText.size() + stateText.size() / 8 + middle.size() +
                 epoch.size() + tail.size());
  script += head;
  for (std::size_t i = 0; i < stateText.size();) {
    const char c = stateText[i];
    if (static_cast<unsigned char>(c) < 0x80) {
      if (c == '\n')
        script += "\\n";
      else if (c == '\r')
        script += "\\r";
      else if (c == '\\' || c == '\'')
        (script += '\\') += c;
      else
        script += c;
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < stateText.size() && static_cast<unsigned char>(stateText[end]) >= 0x80)
      ++end;
    for (const char16_t unit : unicode::toUtf16(stateText.substr(i, end - i))) {
      const char escape[] = {'\\',
                             'u',
                             kHex[unit >> 12],
                             kHex[(unit >> 8) & 0xf],
                             kHex[(unit >> 4) & 0xf],
                             kHex[unit & 0xf]};
      script.append(escape, sizeof escape);
    }
    i = end;
  }
  script += middle;
  script += epoch;
  script += tail;
  return script;
}

std::optional<std::string> eventScript(std::string_view name, const Json& detail) {
  std::string json;
  try {
    json = toJsonText(Json{{"name", std::string(name)}, {"detail", detail}});
  } catch (const std::exception&) {
    return std::nullopt;
  }
  std::string script;
  script.reserve(kEventPrefix.size() + json.size() + kEventSuffix.size());
  script += kEventPrefix;
  script += json;
  script += kEventSuffix;
  return script;
}

std::string eventScriptFromText(std::string_view name, std::string_view detailText) {
  // The keys in the order toJsonText writes them: "detail" sorts before "name".
  std::string script;
  script.reserve(kEventPrefix.size() + detailText.size() + name.size() + 32 + kEventSuffix.size());
  script += kEventPrefix;
  script += "{\"detail\":";
  script += detailText;
  script += ",\"name\":";
  appendJsonText(script, Json(std::string(name)));
  script += '}';
  script += kEventSuffix;
  return script;
}

std::string plainEventScript(std::string_view name) {
  std::string script = "window.dispatchEvent(new Event('";
  script += name;
  script += "'))";
  return script;
}

} // namespace zindle
