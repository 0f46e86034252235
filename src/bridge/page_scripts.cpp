#include "bridge/page_scripts.h"

#include "base/base64.h"
#include "base/crypto.h"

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

std::string bootstrapScriptFromText(std::string_view stateText, std::string_view epoch) {
  constexpr std::string_view head =
      "window.__initialState=JSON.parse(new TextDecoder().decode(Uint8Array.from(atob('";
  constexpr std::string_view middle = "'),c=>c.charCodeAt(0))));window.__quovinStateEpoch='";
  constexpr std::string_view tail = "';window.__quovinNativeCards=true;";
  std::string script;
  script.reserve(head.size() + (stateText.size() + 2) / 3 * 4 + middle.size() + epoch.size() +
                 tail.size());
  script += head;
  appendBase64(script, asBytes(stateText));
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
