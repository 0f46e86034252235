#include "driver.h"

#include "bridge/page_scripts.h"

#include <istream>
#include <ostream>

namespace zindle::test {
namespace {

constexpr std::string_view kEventPrefix = "(()=>{const e=";
constexpr std::string_view kEventSuffix =
    ";window.dispatchEvent(new CustomEvent(e.name,{detail:e.detail}));})()";
constexpr std::string_view kPlainPrefix = "window.dispatchEvent(new Event('";
constexpr std::string_view kPlainSuffix = "'))";

std::optional<std::vector<std::uint8_t>> fromHex(std::string_view text) {
  if (text.size() % 2 != 0)
    return std::nullopt;
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i < text.size(); i += 2) {
    unsigned value = 0;
    for (const char c : text.substr(i, 2)) {
      value <<= 4;
      if (c >= '0' && c <= '9')
        value |= c - '0';
      else if (c >= 'a' && c <= 'f')
        value |= c - 'a' + 10;
      else if (c >= 'A' && c <= 'F')
        value |= c - 'A' + 10;
      else
        return std::nullopt;
    }
    bytes.push_back(static_cast<std::uint8_t>(value));
  }
  return bytes;
}

struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

} // namespace

Driver::Driver(DriverOptions options, std::ostream& out) : options_(std::move(options)), out_(out) {
  fakes_.folders.data = options_.storage;
  if (options_.bundleId)
    fakes_.bundle.id = *options_.bundleId;
  fakes_.alerts.onShow = [this] { print({{"alert", fakes_.alerts.shown.back().informative}}); };
  fakes_.fakeWebViews.onEvaluate = [this](const std::string& script) { reportScript(script); };

  ops_["post"] = [this](const Json& line) { post(line); };
  ops_["advance"] = [this](const Json& line) { advance(line); };
  ops_["state"] = [this](const Json& line) { state(line); };
  ops_["quit"] = [this](const Json&) { quit_ = true; };
}

Driver::~Driver() {
  // Answers still owed are given as the controller goes.
  app_.reset();
  settle();
}

bool Driver::launch() {
  app_ = std::make_unique<AppDelegate>(fakes_.platform());
  if (options_.storageKeyHex) {
    const auto key = fromHex(*options_.storageKeyHex);
    if (!key || key->size() != 32)
      throw UsageError("--storage-key takes 64 hexadecimal digits");
    fakes_.keychain.put(app_->vaultKeyService(), kVaultKeyAccount, *key);
  }
  app_->applicationDidFinishLaunching();
  settle();
  return !app_->shell().loadFailed;
}

int Driver::run(std::istream& in) {
  std::string text;
  while (!quit_ && std::getline(in, text)) {
    if (text.find_first_not_of(" \t\r") == std::string::npos)
      continue;
    Json line;
    try {
      line = parseJson(text);
    } catch (const std::exception&) {
      print({{"driverError", "not JSON: " + text}});
      return 2;
    }
    const auto op = stringMember(line, "op");
    const auto found = op ? ops_.find(*op) : ops_.end();
    if (found == ops_.end()) {
      print({{"driverError", "unknown op: " + text}});
      return 2;
    }
    found->second(line);
    settle();
  }
  return 0;
}

void Driver::print(const Json& line) {
  out_ << line.dump() << '\n' << std::flush;
}

void Driver::settle() {
  fakes_.mainQueue.runAll();
}

void Driver::reportScript(const std::string& script) {
  const std::string_view text = script;
  if (text.starts_with(kEventPrefix) && text.ends_with(kEventSuffix)) {
    const Json event = parseJson(
        text.substr(kEventPrefix.size(), text.size() - kEventPrefix.size() - kEventSuffix.size()));
    return print({{"event", event["name"]}, {"detail", event["detail"]}});
  }
  if (text.starts_with(kPlainPrefix) && text.ends_with(kPlainSuffix)) {
    const std::string_view name =
        text.substr(kPlainPrefix.size(), text.size() - kPlainPrefix.size() - kPlainSuffix.size());
    return print({{"event", std::string(name)}, {"detail", nullptr}});
  }
  print({{"script", script}});
}

// Every string "$epoch" in `value` becomes the current state epoch.
Json Driver::withEpoch(const Json& value) const {
  if (value.is_string() && value == "$epoch")
    return app_->shell().stateEpoch;
  if (!value.is_structured())
    return value;
  Json copy = value;
  for (auto& element : copy)
    element = withEpoch(element);
  return copy;
}

void Driver::post(const Json& line) {
  const Json id = line.value("id", Json());
  const Json* message = member(line, "message");
  const bool mainFrame = stringMember(line, "frame").value_or("main") != "sub";
  const auto url = stringMember(line, "url");
  FakeWebView* web = fakes_.web();
  if (!web)
    return print({{"driverError", "no web view"}});
  web->post(
      message ? withEpoch(*message) : Json(Json::value_t::discarded),
      [this, id](std::optional<Json> result, std::optional<std::string> error) {
        if (error)
          return print({{"reply", id}, {"error", *error}});
        print({{"reply", id}, {"result", result.value_or(Json())}});
      },
      mainFrame, url);
}

void Driver::advance(const Json& line) {
  const Json* seconds = member(line, "seconds");
  fakes_.scheduler.advance(Duration(seconds && seconds->is_number() ? seconds->get<double>() : 0));
}

void Driver::state(const Json&) {
  print({{"state", app_->state()}, {"epoch", app_->shell().stateEpoch}});
}

} // namespace zindle::test
