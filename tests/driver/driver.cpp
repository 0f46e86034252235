#include "driver.h"

#include "bridge/panel_controller.h"
#include "companions/companions_controller.h"
#include "files/files_controller.h"
#include "launcher/launcher_controller.h"
#include "protection/protection_controller.h"
#include "update/update_engine.h"
#include "update/update_service.h"
#include "windows/card_windows_controller.h"

#include "app/legacy_import_action.h"
#include "app/menus.h"
#include "bridge/page_scripts.h"
#include "companions/clipboard_history.h"
#include "protection/protected_key.h"
#include "support/legacy_folder.h"
#include "support/page_events.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <istream>
#include <ostream>

namespace zindle::test {
namespace {

constexpr std::string_view kPlainPrefix = "window.dispatchEvent(new Event('";
constexpr std::string_view kPlainSuffix = "'))";
constexpr std::string_view kRemaskPrefix = "window.quovinRemaskReads(";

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

Json rectJson(const Rect& r) {
  return Json::array({r.x, r.y, r.width, r.height});
}

std::optional<Point> pointMember(const Json& line, std::string_view key) {
  const Json* point = arrayMember(line, key);
  if (!point || point->size() != 2 || !(*point)[0].is_number() || !(*point)[1].is_number())
    return std::nullopt;
  return Point{(*point)[0].get<double>(), (*point)[1].get<double>()};
}

struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

} // namespace

Driver::Driver(DriverOptions options, std::ostream& out) : options_(std::move(options)), out_(out) {
  fakes_.folders.data = options_.storage;
  if (options_.stateLog)
    stateLog_ = std::make_unique<std::ofstream>(*options_.stateLog);
  if (options_.bundleId)
    fakes_.bundle.id = *options_.bundleId;
  fakes_.alerts.onShow = [this] { print({{"alert", fakes_.alerts.shown.back().informative}}); };
  fakes_.fakeWebViews.onEvaluate = [this](const std::string& script) { reportScript(script); };

  ops_["post"] = [this](Json& line) { post(line); };
  addFileOps();
  addNativeOps();
  ops_["advance"] = [this](const Json& line) { advance(line); };
  ops_["state"] = [this](const Json& line) { state(line); };
  ops_["pasteboard"] = [this](const Json& line) { pasteboard(line); };
  ops_["application"] = [this](const Json& line) { application(line); };
  ops_["panel"] = [this](const Json& line) { panel(line); };
  ops_["authenticate"] = [this](const Json& line) { authenticate(line); };
  ops_["io"] = [this](const Json& line) { io(line); };
  ops_["protectedKey"] = [this](const Json& line) { protectedKey(line); };
  ops_["openWindow"] = [this](const Json& line) { openWindow(line); };
  ops_["windows"] = [this](const Json& line) { windows(line); };
  ops_["window"] = [this](const Json& line) { window(line); };
  watchAuthentication();
  ops_["orb"] = [this](const Json& line) { orb(line); };
  ops_["screens"] = [this](const Json& line) { screens(line); };
  ops_["defaults"] = [this](const Json& line) { defaults(line); };
  ops_["sounds"] = [this](const Json& line) { sounds(line); };
  ops_["glass"] = [this](const Json& line) { glass(line); };
  ops_["quit"] = [this](const Json&) { quit_ = true; };
  ops_["legacyFolder"] = [this](const Json& line) { legacyFolder(line); };
  ops_["importLegacy"] = [this](const Json& line) { importLegacy(line); };
  ops_["chooser"] = [this](const Json& line) { chooser(line); };
  ops_["sheets"] = [this](const Json& line) { sheets(line); };
  ops_["sheet"] = [this](const Json& line) { sheet(line); };
  ops_["terminate"] = [this](const Json& line) { terminate(line); };
  ops_["page"] = [this](const Json& line) { page(line); };
  ops_["shield"] = [this](const Json& line) { shield(line); };
  ops_["system"] = [this](const Json& line) { system(line); };
  ops_["menus"] = [this](const Json& line) { menus(line); };
  ops_["menu"] = [this](const Json& line) { menu(line); };
  ops_["notifications"] = [this](const Json& line) { notifications(line); };
  ops_["clock"] = [this](const Json& line) { clock(line); };
  ops_["http"] = [this](const Json& line) { http(line); };
  ops_["paste"] = [this](const Json& line) { paste(line); };
  ops_["clips"] = [this](const Json& line) { clips(line); };
  ops_["update"] = [this](const Json& line) { update(line); };
  if (options_.updateHost) {
    fakes_.bundle.host = *options_.updateHost;
    fakes_.bundle.publicKey = std::string(43, 'A') + "=";
    fakes_.makeUpdateController = [this](UpdateControllerDelegate& delegate) {
      auto engine = std::make_unique<FakeUpdateController>(delegate);
      updateEngine_ = engine.get();
      return engine;
    };
  }
  fakes_.application.onReply = [this](bool quit) { print({{"terminateReply", quit}}); };
  fakes_.fakeWebViews.answerValue = [this](const std::string& script,
                                           WebView::ValueCompletion reply) {
    if (script.starts_with(kRemaskPrefix))
      return answerRemask(std::move(reply));
    std::optional<Json> value = pageQuitAnswer_;
    if (pageQuitAnswer_ == "missing")
      value = true; // the question's own answer when the page has no such function
    else if (pageQuitAnswer_ == "throw")
      value = std::nullopt;
    else if (pageQuitAnswer_ == "promise")
      value = Json::object();
    auto answer = [reply = std::move(reply), value = std::move(value)] { reply(value); };
    if (pageAnswerDelay_ <= 0)
      return fakes_.mainQueue.async(std::move(answer));
    pageAnswerTimers_.push_back(fakes_.scheduler.scheduleTimer(
        Duration(pageAnswerDelay_), false, TimerMode::common, std::move(answer)));
  };
  fakes_.defaults.values = options_.defaults;
  fakes_.defaults.strings = options_.textDefaults;
  if (options_.screens)
    fakes_.screens.frames = *options_.screens;
}

Driver::~Driver() {
  // Answers still owed are given as the controller goes.
  fakes_.application.delegate = nullptr;
  app_.reset();
  settle();
}

bool Driver::launch() {
  app_ = std::make_unique<AppDelegate>(fakes_.platform());
  fakes_.application.delegate = app_.get();
  std::optional<std::vector<std::uint8_t>> protectionKey;
  if (options_.protectionKeyHex) {
    protectionKey = fromHex(*options_.protectionKeyHex);
    if (!protectionKey || protectionKey->size() != 32)
      throw UsageError("--protection-key takes 64 hexadecimal digits");
    fakes_.keychain.put(kProtectionKeyService, kProtectionKeyAccount, *protectionKey);
  }
  if (options_.loginPassword)
    fakes_.authenticator.loginPassword = *options_.loginPassword;
  if (options_.protectionUnavailable)
    fakes_.authenticator.isAvailable = false;
  if (options_.storageKeyHex) {
    const auto key = fromHex(*options_.storageKeyHex);
    if (!key || key->size() != 32)
      throw UsageError("--storage-key takes 64 hexadecimal digits");
    fakes_.keychain.put(app_->vaultKeyService(), kVaultKeyAccount, *key);
    if (options_.memos > 0 || options_.protectedMemos > 0 || options_.clips > 0)
      seedMemos(*key, protectionKey);
  } else if (options_.memos > 0 || options_.protectedMemos > 0 || options_.clips > 0) {
    throw UsageError("--memos, --protected-memos and --clips need --storage-key");
  }
  if (options_.legacyKeyHex) {
    const auto key = fromHex(*options_.legacyKeyHex);
    if (!key || key->size() != 32)
      throw UsageError("--legacy-key takes 64 hexadecimal digits");
    // A release build keeps its own storage key under the same item.
    if (app_->vaultKeyService() == kReleaseKeyService && options_.storageKeyHex &&
        fromHex(*options_.storageKeyHex) != key)
      throw UsageError("a release build has one key: --legacy-key must be --storage-key");
    fakes_.keychain.put(kReleaseKeyService, kVaultKeyAccount, *key);
    legacyKey_ = SecretBytes(*key);
  }
  app_->applicationDidFinishLaunching();
  settle();
  if (!app_->panel().state().loadFailed)
    return true;
  // A failed launch quits at once, without asking the page.
  runStorage(Json());
  settle();
  return false;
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
    const std::string epoch = app_->panel().state().stateEpoch;
    found->second(line);
    settle();
    if (app_->panel().state().stateEpoch != epoch)
      previousEpoch_ = epoch;
  }
  return 0;
}

void Driver::print(const Json& line) {
  out_ << line.dump() << '\n' << std::flush;
  ++printed_;
  logState();
}

// The text the page would be sent now, so that a scenario compares the very bytes.
void Driver::logState() {
  if (!stateLog_)
    return;
  const CardStore* cards = app_ ? app_->store().cards.get() : nullptr;
  const CardStore::SanitizedText* text = cards ? cards->sanitizedStateText() : nullptr;
  std::string now = text ? text->text : "null";
  if (now == loggedState_)
    return;
  *stateLog_ << printed_ << ' ' << now << '\n' << std::flush;
  loggedState_ = std::move(now);
}

// Runs what is queued for the main thread, the pasteboard's reads and, unless it is
// held, `io`, until none has anything left.
void Driver::settle() {
  for (;;) {
    std::size_t ran = fakes_.mainQueue.runAll();
    ran += fakes_.fakePasteboard.answerReads();
    if (!ioHeld_ && app_)
      for (ManualSerialQueue* queue : fakes_.serialQueues)
        ran += queue->runAll();
    if (ran == 0)
      return;
  }
}

// The password dialog as the user sees it.
void Driver::watchAuthentication() {
  fakes_.authenticator.onAsk = [this](FakeAuthenticationContext& context) {
    print({{"authentication", "asked"}, {"reason", context.reason}});
  };
  fakes_.authenticator.onRetry = [this](FakeAuthenticationContext&) {
    print({{"authentication", "retry"}});
  };
  fakes_.authenticator.onClose = [this](FakeAuthenticationContext&) {
    print({{"authentication", "closed"}});
  };
}

void Driver::reportScript(const std::string& script) {
  const std::string_view text = script;
  if (const std::optional<PageEvent> event = pageEventOf(text))
    return print({{"event", event->name}, {"detail", event->detail}});
  if (text.starts_with(kPlainPrefix) && text.ends_with(kPlainSuffix)) {
    const std::string_view name =
        text.substr(kPlainPrefix.size(), text.size() - kPlainPrefix.size() - kPlainSuffix.size());
    return print({{"event", std::string(name)}, {"detail", nullptr}});
  }
  if (text.starts_with(kRemaskPrefix) && text.ends_with(")"))
    return print({{"remask", parseJson(text.substr(kRemaskPrefix.size(),
                                                   text.size() - kRemaskPrefix.size() - 1))}});
  print({{"script", script}});
}

// Writes the state document of a store holding memo cards "memo-1" to "memo-N",
// titled "메모 1" to "메모 N", each with its number as value, the clips "clip-1" to
// "clip-N" ("글 1" to "글 N"), then the protected memos "secret-1" to "secret-N",
// titled "비밀 1" to "비밀 N" with "비밀 값 N" as value: sealed under
// `protectionKey` when given, else (or with --legacy-protected-memos) of the older
// unsealed kind.
void Driver::seedMemos(const std::vector<std::uint8_t>& key,
                       const std::optional<std::vector<std::uint8_t>>& protectionKey) {
  Vault vault(options_.storage / kStorageFolderName, SecretBytes(key));
  Json document = Vault::defaultState();
  Json& items = document["privateContent"]["items"];
  for (int i = 1; i <= options_.memos; ++i) {
    const std::string n = std::to_string(i);
    items.push_back({{"id", "memo-" + n},
                     {"type", "text"},
                     {"title", "메모 " + n},
                     {"value", n},
                     {"pinned", false},
                     {"protected", false}});
  }
  for (int i = 1; i <= options_.clips; ++i)
    document["privateContent"]["clips"].push_back(
        {{"id", "clip-" + std::to_string(i)}, {"text", "글 " + std::to_string(i)}});
  Json secrets = Json::array();
  for (int i = 1; i <= options_.protectedMemos; ++i) {
    const std::string n = std::to_string(i);
    secrets.push_back({{"id", "secret-" + n},
                       {"type", "text"},
                       {"title", "비밀 " + n},
                       {"value", "비밀 값 " + n},
                       {"pinned", false},
                       {"protected", true}});
  }
  const bool sealed = protectionKey && !options_.legacyProtectedMemos;
  if (!sealed)
    items.insert(items.end(), secrets.begin(), secrets.end());
  vault.saveState(document);
  if (!sealed)
    return;
  CardStore store(vault, vault.loadState());
  for (const Json& secret : secrets)
    store.protectedCards().protectCard(secret, std::nullopt, SecretBytes(*protectionKey));
}

// Placeholders in a message, replaced where they stand: every string "$epoch"
// becomes the current state epoch, "$previousEpoch" the one before the store was
// last replaced, "$stagedFile" the id of the newest staged file (or null), {"$repeat": TEXT,
// "times": N} the text N times over, {"$concat": [...]} its strings joined, {"$numbered": PREFIX,
// "count": N} the list PREFIX1 to PREFIXN, {"$groupID": NAME} the id of the stored group of that
// name (or null), and {"$nest": N} N arrays each holding the next, the innermost empty. The walk
// neither recurses nor copies, so a message of any depth costs no more than its own size.
void Driver::expandPlaceholders(Json& message) const {
  std::vector<Json*> pending = {&message};
  while (!pending.empty()) {
    Json& value = *pending.back();
    pending.pop_back();
    if (std::optional<Json> replacement = placeholderValue(value)) {
      value = std::move(*replacement);
      continue;
    }
    if (value.is_structured())
      for (Json& element : value)
        pending.push_back(&element);
  }
}

std::optional<Json> Driver::placeholderValue(const Json& value) const {
  if (value.is_string() && value == "$epoch")
    return app_->panel().state().stateEpoch;
  if (value.is_string() && value == "$previousEpoch")
    return previousEpoch_;
  if (value.is_string() && value == "$stagedFile") {
    // The newest staged file's id: the one that expires last.
    const auto& files = app_->files().state().pendingFiles;
    const auto newest =
        std::max_element(files.begin(), files.end(), [](const auto& a, const auto& b) {
          return a.second.expires < b.second.expires;
        });
    return newest == files.end() ? Json() : Json(newest->first);
  }
  if (value.is_string() && value.get_ref<const std::string&>().starts_with("$tmp"))
    return scratchPath(value.get<std::string>()).string();
  if (const Json* offset = member(value, "$now"); offset && offset->is_number())
    return epochSeconds(fakes_.clock.now()) * 1000 + offset->get<double>();
  if (const auto text = stringMember(value, "$repeat")) {
    std::string out;
    for (int i = value.value("times", 0); i > 0; --i)
      out += *text;
    return out;
  }
  if (const Json* parts = arrayMember(value, "$concat")) {
    std::string out;
    for (Json part : *parts) {
      expandPlaceholders(part);
      out += part.get<std::string>();
    }
    return out;
  }
  if (const auto prefix = stringMember(value, "$numbered")) {
    Json list = Json::array();
    for (int i = 1; i <= value.value("count", 0); ++i)
      list.push_back(*prefix + std::to_string(i));
    return list;
  }
  if (const auto name = stringMember(value, "$groupID")) {
    const Json* content = objectMember(app_->state(), "privateContent");
    const Json* groups = content ? arrayMember(*content, "cardGroups") : nullptr;
    for (const Json& group : groups ? *groups : Json::array())
      if (stringMember(group, "name") == name)
        return group.value("id", Json());
    return Json();
  }
  if (const Json* depth = member(value, "$nest"); depth && depth->is_number_integer()) {
    Json nested = Json::array();
    for (auto i = depth->get<std::int64_t>(); i > 1; --i)
      nested = Json::array({std::move(nested)});
    return nested;
  }
  return std::nullopt;
}

void Driver::post(Json& line) {
  const Json id = line.value("id", Json());
  const bool mainFrame = stringMember(line, "frame").value_or("main") != "sub";
  const auto url = stringMember(line, "url");
  FakeWebView* web = fakes_.web();
  if (!web)
    return print({{"driverError", "no web view"}});
  // Taken out of the line rather than copied: a copy recurses once per level.
  Json message(Json::value_t::discarded);
  if (auto found = line.find("message"); found != line.end())
    message = std::move(*found);
  expandPlaceholders(message);
  web->post(
      std::move(message),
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
  print({{"state", app_->state()}, {"epoch", app_->panel().state().stateEpoch}});
}

// What the pasteboard holds (null before anything was copied and after a clear),
// its change count and whether the text was written concealed; with "bytes": true
// the text's length in UTF-8 bytes in its place. With "foreign": TEXT another
// application copies TEXT (null: content without text, or nothing at all), offered
// as "types" when given, and nothing is printed.
void Driver::pasteboard(const Json& line) {
  auto& board = fakes_.fakePasteboard;
  if (const Json* foreign = member(line, "foreign")) {
    if (!foreign->is_string() && !foreign->is_null())
      return print({{"driverError", "foreign takes a text or null"}});
    std::optional<std::vector<std::string>> types;
    if (member(line, "types")) {
      types = stringArrayMember(line, "types");
      if (!types)
        return print({{"driverError", "types takes a list of texts"}});
    }
    std::optional<std::string> text;
    if (foreign->is_string())
      text = foreign->get<std::string>();
    return board.foreignCopy(std::move(text), std::move(types));
  }
  if (boolMember(line, "bytes"))
    return print({{"pasteboardBytes", board.text ? board.text->size() : 0},
                  {"changeCount", board.count},
                  {"concealed", board.concealed}});
  print({{"pasteboard", board.text ? Json(*board.text) : Json()},
         {"changeCount", board.count},
         {"concealed", board.concealed}});
}

// What the user does to the panel: "miniaturize", "deminiaturize" or "close" it, or
// "show" it again as the launcher button would.
void Driver::panel(const Json& line) {
  const auto action = stringMember(line, "do").value_or("");
  FakePanelWindow* window =
      fakes_.fakePanels.made.empty() ? nullptr : fakes_.fakePanels.made.back();
  if (!window)
    return print({{"driverError", "no panel"}});
  if (action == "miniaturize")
    window->userMiniaturize();
  else if (action == "deminiaturize")
    window->userDeminiaturize();
  else if (action == "close")
    window->userClose();
  else if (action == "show")
    app_->panel().showInfo();
  else
    print({{"driverError", "unknown panel action: " + action}});
}

// Whether the application is the active one, and whether it is hidden. A change of
// the first is told to the controller, as the desktop does.
void Driver::application(const Json& line) {
  if (const Json* active = member(line, "active"); active && active->is_boolean()) {
    const bool was = fakes_.application.active;
    fakes_.application.active = active->get<bool>();
    if (fakes_.application.active && !was)
      app_->applicationDidBecomeActive();
    else if (!fakes_.application.active && was)
      app_->applicationDidResignActive();
  }
  if (const Json* hidden = member(line, "hidden"); hidden && hidden->is_boolean())
    fakes_.application.hidden = hidden->get<bool>();
}

std::filesystem::path Driver::underStorage(const std::string& path) const {
  return options_.storage / path; // an absolute path stays as it is
}

// Writes the older storage folder named by "fixture" (see legacy_folder.h) at
// "path", sealed under the --legacy-key.
void Driver::legacyFolder(const Json& line) {
  const auto path = stringMember(line, "path");
  const auto fixture = stringMember(line, "fixture");
  if (!legacyKey_)
    return print({{"driverError", "legacyFolder needs --legacy-key"}});
  if (!path || !fixture)
    return print({{"driverError", "legacyFolder needs a path and a fixture"}});
  writeLegacyFolder(underStorage(*path), namedLegacyFolder(*fixture), *legacyKey_);
}

// Runs the menu action of the legacy import. A chooser it opens is printed and, when
// the line has "folder", answered with that folder (null: cancelled).
void Driver::importLegacy(const Json& line) {
  const std::size_t before = fakes_.fakeFileDialogs.messages.size();
  app_->legacyImport().importLegacy();
  if (fakes_.fakeFileDialogs.messages.size() == before)
    return;
  print({{"chooser", fakes_.fakeFileDialogs.messages.back()}});
  if (member(line, "folder"))
    chooser(line);
}

// Answers the open chooser with "folder", or cancels it when that is null.
void Driver::chooser(const Json& line) {
  if (!fakes_.fakeFileDialogs.isOpen())
    return print({{"driverError", "no chooser is open"}});
  const auto folder = stringMember(line, "folder");
  fakes_.fakeFileDialogs.answer(folder ? std::optional(underStorage(*folder)) : std::nullopt);
}

namespace {

const char* sheetKind(FakeSheet::Kind kind) {
  switch (kind) {
  case FakeSheet::Kind::openPanel:
    return "open";
  case FakeSheet::Kind::savePanel:
    return "save";
  case FakeSheet::Kind::alert:
    return "alert";
  }
  return "";
}

} // namespace

// The open sheets, oldest first: {"sheets": [{"parent": "panel" or "window",
// "kind": "open", "save" or "alert", "title", "message"}]}, with the accept
// button's "prompt" of an open panel that has one and the "name" a save panel offers.
void Driver::sheets(const Json&) {
  Json list = Json::array();
  for (const auto& sheet : fakes_.sheets.begun) {
    if (!sheet->isOpen())
      continue;
    const bool onPanel = fakes_.panel() && sheet->parent == fakes_.panel();
    Json entry = {{"parent", onPanel ? "panel" : "window"}, {"kind", sheetKind(sheet->kind)}};
    if (sheet->kind == FakeSheet::Kind::openPanel) {
      entry.update({{"title", sheet->openOptions.title}, {"message", sheet->openOptions.message}});
      if (!sheet->openOptions.prompt.empty())
        entry["prompt"] = sheet->openOptions.prompt;
    } else if (sheet->kind == FakeSheet::Kind::savePanel) {
      entry.update({{"title", sheet->saveOptions.title},
                    {"message", sheet->saveOptions.message},
                    {"name", sheet->saveOptions.name}});
    } else {
      entry.update(
          {{"title", sheet->alertOptions.message}, {"message", sheet->alertOptions.informative}});
    }
    list.push_back(std::move(entry));
  }
  print({{"sheets", list}});
}

// Answers the newest open sheet as the user would: {"answer": "ok"} with an
// optional "path" (under the storage folder's parent unless absolute, as a "$tmp"
// path is; "content" writes that file first), {"answer": "cancel"}, or {"button": N} for an alert.
void Driver::sheet(const Json& line) {
  std::shared_ptr<FakeSheet> open;
  for (const auto& sheet : fakes_.sheets.begun)
    if (sheet->isOpen())
      open = sheet;
  if (!open)
    return print({{"driverError", "no sheet is open"}});
  if (const Json* button = member(line, "button"); button && button->is_number_integer())
    return open->answer(sheet_response::alertFirstButton + button->get<long>(), {});
  const auto answer = stringMember(line, "answer");
  if (answer == "cancel")
    return open->answer(sheet_response::cancel, {});
  if (answer != "ok")
    return print({{"driverError", "sheet needs an answer or a button"}});
  std::vector<std::filesystem::path> paths;
  if (const auto path = stringMember(line, "path")) {
    const std::filesystem::path file =
        path->starts_with("$tmp") ? scratchPath(*path) : options_.storage.parent_path() / *path;
    if (const auto content = stringMember(line, "content")) {
      std::filesystem::create_directories(file.parent_path());
      std::ofstream(file, std::ios::binary | std::ios::trunc) << *content;
    }
    paths.push_back(file);
  }
  open->answer(sheet_response::ok, std::move(paths));
}

} // namespace zindle::test

namespace zindle::test {

// The user at the password dialog: {"password": TEXT} types it and confirms,
// {"cancel": true} cancels.
void Driver::authenticate(const Json& line) {
  FakeAuthenticationContext* context = fakes_.authenticator.last();
  if (!context || !context->evaluating())
    return print({{"driverError", "no password is asked for"}});
  if (boolMember(line, "cancel"))
    return context->cancel();
  const auto password = stringMember(line, "password");
  if (!password)
    return print({{"driverError", "authenticate needs a password or cancel"}});
  context->type(*password);
}

// {"hold": true} keeps storage work queued; {"hold": false} lets it run. Without
// "hold", the work queued so far runs now, held or not.
void Driver::io(const Json& line) {
  if (member(line, "hold"))
    ioHeld_ = boolMember(line, "hold");
  else
    runStorage(line);
}

// A feature asking for the protection key with {"reason": TEXT}: prints
// {"protectedKey": HEX} or {"protectedKeyError": TEXT} when it completes.
void Driver::protectedKey(const Json& line) {
  const std::string reason = stringMember(line, "reason").value_or("");
  app_->protection().withProtectedKey(reason, [this](KeyResult result) {
    if (const auto* error = std::get_if<Failure>(&result))
      return print({{"protectedKeyError", error->description()}});
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (const std::uint8_t byte : std::get<SecretBytes>(result).span()) {
      hex += kDigits[byte >> 4];
      hex += kDigits[byte & 15];
    }
    print({{"protectedKey", hex}});
  });
}

// The launcher button: {"orb": {pending, expanded, theme, images, label, origin}}; with
// "do", what the user does to it first: "click", "rightClick", "press" (the assistive
// press) or "drag" from its middle "to" a desktop point, released there.
void Driver::orb(const Json& line) {
  FakeLauncherWindow* window = fakes_.launcher();
  const Orb* button = app_->launcher().state().orb.get();
  if (!window || !button)
    return print({{"driverError", "no launcher"}});
  if (const auto action = stringMember(line, "do")) {
    if (*action == "click") {
      window->click();
    } else if (*action == "rightClick") {
      window->rightClick();
    } else if (*action == "press") {
      window->accessibilityPress();
    } else if (*action == "drag") {
      const auto to = pointMember(line, "to");
      if (!to)
        return print({{"driverError", "drag needs \"to\": [x, y]"}});
      const Rect frame = window->frame();
      window->drag({frame.x + frame.width / 2, frame.y + frame.height / 2}, *to);
    } else {
      return print({{"driverError", "unknown orb action: " + *action}});
    }
    return;
  }
  const auto name = [](const std::shared_ptr<LauncherImage>& image) -> Json {
    const auto* fake = dynamic_cast<const FakeLauncherImage*>(image.get());
    return fake ? Json(fake->name) : Json();
  };
  const Rect frame = window->frame();
  print({{"orb",
          {{"pending", button->pending()},
           {"expanded", button->disclosure().expanded},
           {"theme", button->theme()},
           {"images",
            {{"image", name(button->image())},
             {"pressedImage", name(button->pressedImage())},
             {"openImage", name(button->openImage())}}},
           {"label", window->label},
           {"origin", Json::array({frame.x, frame.y})}}}});
}

// The screens' work areas; with "frames" ([[x, y, w, h], ...]) they change first.
void Driver::screens(const Json& line) {
  if (const Json* frames = arrayMember(line, "frames")) {
    std::vector<Rect> rects;
    for (const Json& f : *frames) {
      if (!f.is_array() || f.size() != 4)
        return print({{"driverError", "a frame is [x, y, width, height]"}});
      rects.push_back(
          {f[0].get<double>(), f[1].get<double>(), f[2].get<double>(), f[3].get<double>()});
    }
    fakes_.screens.frames = rects;
    return;
  }
  Json list = Json::array();
  for (const Rect& r : fakes_.screens.frames)
    list.push_back(rectJson(r));
  print({{"screens", list}});
}

void Driver::defaults(const Json&) {
  print({{"defaults", fakes_.defaults.values}});
}

// What the interface sounds did since the last look: {"sounds": {log, playing, volume}}.
void Driver::sounds(const Json&) {
  const FakeSoundClip* playing = fakes_.soundClips.playing();
  print(
      {{"sounds",
        {{"log", fakes_.soundClips.log},
         {"playing", playing ? Json(playing->name) : Json()},
         {"volume", playing ? Json(std::round(static_cast<double>(playing->volume()) * 1000) / 1000)
                            : Json()}}}});
  fakes_.soundClips.log.clear();
}

// The glass patches of the panel, back to front: {"glass": [{"patch", "frame"}]}.
void Driver::glass(const Json&) {
  FakePanelWindow* window = fakes_.panel();
  if (!window)
    return print({{"driverError", "no panel"}});
  Json patches = Json::array();
  for (const FakeGlassPatch* patch : window->glassPatches)
    patches.push_back({{"patch", patch->serial}, {"frame", rectJson(patch->frame)}});
  print({{"glass", patches}});
}

namespace {

const char* modeName(CardWindowMode mode) {
  switch (mode) {
  case CardWindowMode::newCard:
    return "newCard";
  case CardWindowMode::ordinaryEditor:
    return "ordinaryEditor";
  case CardWindowMode::protectedEditor:
    return "protectedEditor";
  case CardWindowMode::ordinaryViewer:
    return "ordinaryViewer";
  case CardWindowMode::protectedViewer:
    break;
  }
  return "protectedViewer";
}

} // namespace

// Opens a card window as a presenter would, registered under a new token:
// {"card": {...}, "editing": B, "isNew": B, "lifetime": S, "attachment": TEXT}.
// Prints {"window": TOKEN}; its buttons print {"windowAction": NAME, "token": ...},
// a selection copy {"windowCopy": TEXT} (answered true), and its end
// {"windowClosed": TOKEN}.
void Driver::openWindow(const Json& line) {
  const std::string token = "window-" + std::to_string(++windowsOpened_);
  NativeCardWindow::Options options;
  if (const Json* card = objectMember(line, "card"))
    options.card = *card;
  options.editing = boolMember(line, "editing");
  options.isNew = boolMember(line, "isNew");
  if (const Json* lifetime = member(line, "lifetime"); lifetime && lifetime->is_number())
    options.viewLifetime = lifetime->get<double>();
  if (const auto attachment = stringMember(line, "attachment"))
    options.attachment = SecretBytes::fromString(*attachment);
  const auto action = [this, token](const char* name) {
    return [this, token, name] { print({{"windowAction", name}, {"token", token}}); };
  };
  options.actions.copy = action("copy");
  options.actions.exportFile = action("export");
  options.actions.source = action("source");
  options.actions.copySelection = [this](const std::string& text) {
    print({{"windowCopy", text}});
    return true;
  };
  options.actions.closed = [this, token] {
    print({{"windowClosed", token}});
    if (app_)
      app_->cardWindows().stateForTesting().cardWindows.removeValue(token);
  };
  auto made = NativeCardWindow::make(app_->cardWindows().cardWindowServices(), std::move(options));
  made->showWindow();
  app_->cardWindows().stateForTesting().cardWindows.set(token, std::move(made));
  print({{"window", token}});
}

// {"windows": [{token, cardID, mode, title, buttons, body, remaining}]}, in the
// order they were registered.
void Driver::windows(const Json&) {
  Json list = Json::array();
  for (const auto& [token, window] : app_->cardWindows().state().cardWindows.windows()) {
    const auto& view = dynamic_cast<const FakeCardWindowView&>(window->view());
    std::string body = view.memo;
    if (view.content.body == CardWindowBody::message)
      body = view.content.bodyMessage;
    else if (const PreviewContent* preview = window->preview())
      body = preview->kind == PreviewContent::Kind::text       ? "text preview"
             : preview->kind == PreviewContent::Kind::document ? "document preview"
                                                               : "image preview";
    list.push_back({{"token", token},
                    {"cardID", window->cardID()},
                    {"mode", modeName(window->mode())},
                    {"title", view.title},
                    {"buttons", view.buttonTitles()},
                    {"body", body},
                    {"remaining", view.remainingTime}});
  }
  print({{"windows", list}});
}

// What the user does in the Nth registered window (from 0): "copy", "export" and
// "source" press those buttons, "close" its close box, "select" selects "text" and
// presses Ctrl+C, "save" types "title" and "text" (each when given), sets the
// protection box to "protect" (when given) and presses "저장".
void Driver::window(const Json& line) {
  const auto& all = app_->cardWindows().state().cardWindows.windows();
  const Json* index = member(line, "index");
  if (!index || !index->is_number_unsigned() || index->get<std::size_t>() >= all.size())
    return print({{"driverError", "no such window"}});
  const auto window = all[index->get<std::size_t>()].second;
  auto& view = dynamic_cast<FakeCardWindowView&>(window->view());
  const std::string action = stringMember(line, "do").value_or("");
  if (action == "copy")
    view.press(CardWindowAction::copyText);
  else if (action == "export")
    view.press(CardWindowAction::exportFile);
  else if (action == "source")
    view.press(CardWindowAction::revealSource);
  else if (action == "close")
    view.userClose();
  else if (action == "select")
    view.copySelection(stringMember(line, "text").value_or(""));
  else if (action == "save")
    saveInWindow(window, view, line);
  else
    print({{"driverError", "unknown window action: " + action}});
}

// An editor's save: a failure it shows prints as {"windowMessage": TEXT} once the
// save has answered; a saved window closes.
void Driver::saveInWindow(const std::shared_ptr<NativeCardWindow>& window, FakeCardWindowView& view,
                          const Json& line) {
  if (const auto title = stringMember(line, "title"))
    view.title = *title;
  if (const auto text = stringMember(line, "text"))
    view.memo = *text;
  if (const Json* protect = member(line, "protect"); protect && protect->is_boolean())
    view.protect = protect->get<bool>();
  view.press(CardWindowAction::save);
  settle();
  if (!window->cleared() && !window->message().empty())
    print({{"windowMessage", window->message()}});
}

} // namespace zindle::test

namespace zindle::test {

// A quit request, as the menus, Ctrl+Q or a quit signal make it. The reply, when it
// comes, prints as {"terminateReply": B}.
void Driver::terminate(const Json&) {
  fakes_.application.terminate();
}

// How the page answers from now on when asked whether quitting or an update would
// lose work: "quit" is the value (false, true, "false", 0, ...), or "missing" (no
// such function), "throw" or "promise"; "after" the seconds it takes.
// "remask" how it answers quovinRemaskReads: true (the default), false, "missing"
// (no such function), "throw" or "promise", at once.
void Driver::page(const Json& line) {
  if (const Json* remask = member(line, "remask")) {
    pageRemaskAnswer_ = *remask;
    if (!member(line, "quit") && !member(line, "after"))
      return;
  }
  if (const Json* quit = member(line, "quit"))
    pageQuitAnswer_ = *quit;
  const Json* after = member(line, "after");
  pageAnswerDelay_ = after && after->is_number() ? after->get<double>() : 0;
}

void Driver::answerRemask(WebView::ValueCompletion reply) {
  std::optional<Json> value = pageRemaskAnswer_;
  if (value == "missing" || value == "throw")
    value = std::nullopt; // calling what is not there throws too
  else if (value == "promise")
    value = Json::object();
  fakes_.mainQueue.async([reply = std::move(reply), value = std::move(value)] { reply(value); });
}

// Whether the privacy shield covers the panel's page: {"shield": B}.
void Driver::shield(const Json&) {
  FakePanelWindow* window = fakes_.panel();
  if (!window)
    return print({{"driverError", "no panel"}});
  print({{"shield", window->privacyShieldShown}});
}

// Runs the storage work queued so far.
void Driver::runStorage(const Json&) {
  for (ManualSerialQueue* queue : fakes_.serialQueues)
    queue->runAll();
}

// What happens to the computer: "sleep", "wake", "screenLock", "screenUnlock",
// "sessionResign" or "sessionActive"; "active" and "locked" set what the session
// reports first.
void Driver::system(const Json& line) {
  if (const Json* active = member(line, "active"))
    fakes_.systemEvents.active =
        active->is_boolean() ? std::optional(active->get<bool>()) : std::nullopt;
  if (const Json* locked = member(line, "locked"))
    fakes_.systemEvents.locked =
        locked->is_boolean() ? std::optional(locked->get<bool>()) : std::nullopt;
  SystemEventsDelegate* delegate = fakes_.systemEvents.delegate;
  const auto event = stringMember(line, "event");
  if (!delegate || !event)
    return print({{"driverError", "no system events observed, or no event"}});
  static const std::map<std::string, void (SystemEventsDelegate::*)()> reports = {
      {"sleep", &SystemEventsDelegate::systemWillSleep},
      {"wake", &SystemEventsDelegate::systemDidWake},
      {"screenLock", &SystemEventsDelegate::screenLocked},
      {"screenUnlock", &SystemEventsDelegate::screenUnlocked},
      {"sessionResign", &SystemEventsDelegate::sessionResignedActive},
      {"sessionActive", &SystemEventsDelegate::sessionBecameActive},
  };
  const auto report = reports.find(*event);
  if (report == reports.end())
    return print({{"driverError", "unknown system event: " + *event}});
  (delegate->*report->second)();
}

namespace {

Json menuItemsJson(const std::vector<MenuItem>& items) {
  Json list = Json::array();
  for (const MenuItem& item : items) {
    if (item.separator) {
      list.push_back("-");
      continue;
    }
    Json entry = {{"title", item.title}, {"action", item.action}, {"key", item.key}};
    if (!item.enabled)
      entry["enabled"] = false;
    if (item.checkable)
      entry["checked"] = item.checked;
    if (!item.submenu.empty())
      entry["items"] = menuItemsJson(item.submenu);
    list.push_back(entry);
  }
  return list;
}

} // namespace

// The menus as the desktop was given them: {"menus": {"main": [...], "status": [...],
// "launcher": [...], "launcherShown": N, "pastes": N}}, each item {title, action,
// key} or "-" for a separator; how often the launcher's menu went up and the
// standard paste went to the focused widget.
void Driver::menus(const Json&) {
  const auto& fake = fakes_.fakeMenus;
  print({{"menus",
          {{"main", menuItemsJson(fake.mainMenu.items)},
           {"status",
            fake.statusItems.empty() ? Json() : menuItemsJson(fake.statusItems[0]->menu.items)},
           {"launcher",
            fake.contextMenus.empty() ? Json() : menuItemsJson(fake.contextMenus[0]->menu.items)},
           {"launcherShown", fake.contextMenus.empty() ? 0 : fake.contextMenus[0]->popUps},
           {"pastes", fake.pastes}}}});
}

// Chooses the status menu's item titled "item", or else the main menu's.
void Driver::menu(const Json& line) {
  const auto title = stringMember(line, "item").value_or("");
  const auto& fake = fakes_.fakeMenus;
  const MenuItem* item =
      fake.statusItems.empty() ? nullptr : findMenuItem(fake.statusItems[0]->menu, title);
  if (!item)
    item = findMenuItem(fake.mainMenu, title);
  if (!item || !item->run)
    return print({{"driverError", "no menu item with an action: " + title}});
  const MenuItem chosen = *item;
  const std::size_t choosers = fakes_.fakeFileDialogs.messages.size();
  chosen.run();
  if (fakes_.fakeFileDialogs.messages.size() != choosers)
    print({{"chooser", fakes_.fakeFileDialogs.messages.back()}});
}

// The notification center's pending requests (seconds until each is due) and what
// was shown since the last look; "server" sets whether a notification server
// answers, "click" clicks the notification shown under that identifier.
void Driver::notifications(const Json& line) {
  FakeNotificationPresenter& presenter = fakes_.fakeNotifications;
  if (const Json* server = member(line, "server"); server && server->is_boolean()) {
    presenter.server = server->get<bool>();
    return;
  }
  if (const auto id = stringMember(line, "click")) {
    presenter.click(*id);
    return;
  }
  Json pending = Json::array();
  if (const auto& center = app_->companionsController().state().notificationCenter) {
    const double now = epochSeconds(fakes_.clock.now());
    for (const auto& request : center->pending())
      pending.push_back({{"id", request.identifier},
                         {"title", request.title},
                         {"in", std::round((request.due - now) * 1000) / 1000},
                         {"sound", request.sound}});
  }
  Json shown = Json::array();
  for (const auto& notification : presenter.shown)
    shown.push_back({{"id", notification.identifier},
                     {"body", notification.body},
                     {"sound", notification.sound}});
  presenter.shown.clear();
  print({{"notifications", {{"pending", pending}, {"shown", shown}}}});
}

// Moves the wall clock alone by "seconds" (back when negative), as when the user sets
// the clock; the uptime and the timers do not move.
void Driver::clock(const Json& line) {
  const Json* seconds = member(line, "seconds");
  if (!seconds || !seconds->is_number())
    return print({{"driverError", "clock takes seconds"}});
  fakes_.clock.setNow(fakes_.clock.now() + std::chrono::duration_cast<WallTime::duration>(
                                               Duration(seconds->get<double>())));
}

// The requests made so far ({"url", "state"}), or, with "answer", the oldest waiting
// request answered: {"status", "contentLength", "body" (text, or JSON sent as its
// text), "chunks", "error"}, each optional.
void Driver::http(const Json& line) {
  FakeHttpClient& client = fakes_.fakeExchangeRatesHttp;
  const auto waiting = [&](std::size_t i) {
    return !client.requests[i]->cancelled && !httpAnswered_.contains(i);
  };
  if (const Json* answer = objectMember(line, "answer")) {
    std::size_t index = 0;
    while (index < client.requests.size() && !waiting(index))
      ++index;
    if (index == client.requests.size())
      return print({{"driverError", "no request waits"}});
    httpAnswered_.insert(index);
    if (const auto error = stringMember(*answer, "error"))
      return client.fail(index, *error);
    int status = 200;
    if (const Json* given = member(*answer, "status"); given && given->is_number_integer())
      status = given->get<int>();
    std::optional<std::uint64_t> length;
    if (const Json* given = member(*answer, "contentLength"); given && given->is_number_unsigned())
      length = given->get<std::uint64_t>();
    std::vector<std::string> chunks;
    if (const Json* body = member(*answer, "body"))
      chunks.push_back(body->is_string() ? body->get<std::string>() : body->dump());
    if (const auto more = stringArrayMember(*answer, "chunks"))
      chunks.insert(chunks.end(), more->begin(), more->end());
    return client.answerInChunks(index, status, length, chunks);
  }
  Json list = Json::array();
  for (std::size_t i = 0; i < client.requests.size(); ++i) {
    const char* state = httpAnswered_.contains(i)       ? "answered"
                        : client.requests[i]->cancelled ? "cancelled"
                                                        : "waiting";
    list.push_back({{"url", client.requests[i]->url}, {"state", state}});
  }
  print({{"http", list}});
}

// Plays the update engine's part: "check" chooses "업데이트 확인…" (the updater asks
// the page first), "found" reports an update 2.0 (200) and its dialog, "postpone"
// the verified update waiting to install (its installation prints
// {"update":"installing"}), "abort" an error, "finish" the session's end. Each
// prints {"update":{"checks","title","enabled","floating","committing","pending"}}.
void Driver::update(const Json& line) {
  if (!updateEngine_)
    return print({{"driverError", "no update engine: start the driver with --update-host"}});
  const auto what = stringMember(line, "do").value_or("");
  ZindleUpdater& updater = app_->updateService().appUpdater();
  UpdateControllerDelegate& delegate = updateEngine_->delegate;
  if (what == "check") {
    updater.checkForUpdates();
  } else if (what == "found") {
    delegate.didFindValidUpdate(updateEngine_->item());
    delegate.willHandleShowingUpdate(true);
  } else if (what == "postpone") {
    delegate.shouldPostponeRelaunch(updateEngine_->item(), [this] {
      print({{"update", "installing"}});
    });
  } else if (what == "abort") {
    delegate.didAbortWithError(Failure(kUpdateErrorDomain, 4, kUpdateVerifyFailedText));
  } else if (what == "finish") {
    updateEngine_->finishSession();
  } else {
    return print({{"driverError", "unknown update step: " + what}});
  }
  settle();
  MenuItem check;
  check.action = "checkForUpdates";
  updater.validateMenuItem(check);
  print({{"update",
          {{"checks", updateEngine_->checks},
           {"title", check.title},
           {"enabled", check.enabled},
           {"floating", fakes_.panel() && fakes_.panel()->floating},
           {"committing", updater.committingInstallation()},
           {"pending", updater.installPending()}}}});
}

} // namespace zindle::test

namespace zindle::test {

// Ctrl+V: with "focus": "panel" or "cardWindow" the panel is given or loses the
// keyboard focus first.
void Driver::paste(const Json& line) {
  if (const auto focus = stringMember(line, "focus")) {
    FakePanelWindow* window = fakes_.panel();
    if (!window || (*focus != "panel" && *focus != "cardWindow"))
      return print({{"driverError", "no panel, or an unknown focus"}});
    window->key = *focus == "panel";
  }
  app_->pasteIntoApp();
}

} // namespace zindle::test

namespace zindle::test {

// The stored clipboard history: {"clips": [TEXT...], "autoCapture": B, "revision": N}.
void Driver::clips(const Json&) {
  const Json* content = objectMember(app_->state(), "privateContent");
  const ClipboardHistoryState history(content ? *content : Json::object());
  Json texts = Json::array();
  for (const auto& clip : history.clips())
    texts.push_back(clip.text);
  print({{"clips", texts}, {"autoCapture", history.enabled()}, {"revision", history.revision()}});
}

} // namespace zindle::test
