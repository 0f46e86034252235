#include "bridge/page_scripts.h"

#include "base/base64.h"

namespace zindle {

std::string bootstrapScript(const Json& state, std::string_view epoch) {
  std::string json;
  try {
    json = toJsonText(state);
  } catch (const std::exception&) {
    json = "{}";
  }
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(json.data()),
                                            json.size());
  std::string script =
      "window.__initialState=JSON.parse(new TextDecoder().decode(Uint8Array.from(atob('";
  script += base64Encode(bytes);
  script += "'),c=>c.charCodeAt(0))));window.__quovinStateEpoch='";
  script += epoch;
  script += "';window.__quovinNativeCards=true;";
  return script;
}

std::optional<std::string> eventScript(std::string_view name, const Json& detail) {
  std::string json;
  try {
    json = toJsonText(Json{{"name", std::string(name)}, {"detail", detail}});
  } catch (const std::exception&) {
    return std::nullopt;
  }
  return "(()=>{const e=" + json +
         ";window.dispatchEvent(new CustomEvent(e.name,{detail:e.detail}));})()";
}

std::string plainEventScript(std::string_view name) {
  std::string script = "window.dispatchEvent(new Event('";
  script += name;
  script += "'))";
  return script;
}

} // namespace zindle
