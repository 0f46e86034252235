// The card commands through the dispatcher, for what the scenarios cannot reach:
// protected cards and a migration backup in the store, a pasteboard that refuses,
// and what "savePreferences" tells the page; and the cards controller alone, over
// the panel, protection and files it takes, with a fake Host.
#include "app/app_delegate.h"

#include "bridge/page_scripts.h"
#include "bridge/panel_controller.h"
#include "cards/cards_controller.h"
#include "support/app_harness.h"
#include "support/card_documents.h"
#include "support/cards_kit.h"
#include "support/page_events.h"

#include <gtest/gtest.h>

namespace zindle::card_commands_test {
namespace {

using test::Answer;
using test::Answers;
using test::AppHarness;

const std::string kUnavailable = kProtectedCardsUnavailableText;
constexpr const char* kCancelledText =
    "인증이 취소됐어요. 입력한 내용은 유지되니 다시 시도해주세요.";

// Builds an ordinary text card: it has no "protected" key. The title follows from the id, so "A"
// gives "메모 A".
Json memo(const std::string& id, const std::string& value = "내용") {
  return {{"id", id}, {"type", "text"}, {"title", "메모 " + id}, {"value", value}};
}

// Takes the card by value, so the caller's copy stays as it was. A key that is already there is
// replaced, which is how one file card can be sent as two types.
Json with(Json card, const std::string& key, Json value) {
  card[key] = std::move(value);
  return card;
}

// A fixed 32-byte key that is handed directly to protectCard, so a protected card can be stored
// without an authentication prompt.
SecretBytes protectionKey() {
  return SecretBytes(std::vector<std::uint8_t>(32, 0x42));
}

// Prepares a store that starts from `document`, which may hold what no command
// would save.
std::function<void(test::FakePlatform&)> startingFrom(Json document) {
  // The key placed in the fake keychain must be the one the document is saved with, or the
  // application could not open the store when it starts. The document is captured by value, so the
  // function may outlive the caller's copy.
  return [document = std::move(document)](test::FakePlatform& fakes) {
    const std::vector<std::uint8_t> key(32, 0x07);
    fakes.keychain.put(vaultKeyService(fakes.bundle.id), kVaultKeyAccount, key);
    Vault(fakes.folders.data / kStorageFolderName, SecretBytes(key)).saveState(document);
  };
}

// Hands the command straight to the application, without the message envelope or epoch that a
// posted one has. The main queue runs before the answer is taken, so a reply that comes through it
// is seen too. A command that waits for the user has no answer at that point; cancelledDeletion
// goes through the steps itself for that reason.
Answer command(AppHarness& h, const std::string& name, const Json& payload) {
  Answers answers;
  h.app->handleCommand(name, payload, answers.handler());
  h.fakes.mainQueue.runAll();
  return answers.only();
}

// The names of the events the page was sent, in order.
std::vector<std::string> eventNames(const AppHarness& h) {
  std::vector<std::string> names;
  for (test::PageEvent& event : test::pageEvents(h.web().evaluated))
    names.push_back(std::move(event.name));
  return names;
}

// Deletes `ids`, which needs the key: the user is asked and cancels.
Answer cancelledDeletion(AppHarness& h, const std::vector<std::string>& ids) {
  Answers answers;
  h.app->handleCommand("deleteCards", {{"ids", ids}}, answers.handler());
  h.fakes.mainQueue.runAll();
  EXPECT_EQ(answers.count(), 0u) << "waits for the user";
  EXPECT_EQ(h.fakes.authenticator.contexts.size(), 1u);
  // A missing prompt has already failed the count above; the null check lets the test go on to
  // report the answer instead of crashing here.
  if (test::FakeAuthenticationContext* context = h.fakes.authenticator.last()) {
    EXPECT_EQ(context->reason, "선택한 보호 카드를 삭제합니다.");
    context->cancel();
  }
  // The queue runs a second time because the work that follows the cancellation could not have
  // been in the first run.
  h.fakes.mainQueue.runAll();
  return answers.only();
}

// A store holding the ordinary memo "A" and the protected memo "P".
struct WithProtectedCard : AppHarness {
  // Both cards go into the store without a publication, so a test can read an empty list of
  // evaluated scripts as proof that its own command published nothing.
  WithProtectedCard() {
    cards().upsertUnprotected(memo("A", "평범한 메모"));
    cards().protectedCards().protectCard(memo("P", "비밀번호 1234"), std::nullopt, protectionKey());
  }
};

TEST(CardCommands, StoredProtectedCardsAreNotEditedFromThePage) {
  // The first card leaves out the "protected" key and the second denies it. Both must be refused,
  // so the decision has to come from the stored card and not from what the page claims about it.
  for (const Json& card : {memo("P", "바뀐 내용"), with(memo("P"), "protected", false)}) {
    WithProtectedCard h;
    const Json before = h.app->state();
    const Answer answer = command(h, "saveCard", {{"card", card}});
    EXPECT_FALSE(answer.result);
    EXPECT_EQ(answer.error, "보호 카드는 이 컴퓨터 창에서 편집해주세요.");
    EXPECT_EQ(h.app->state(), before);
    EXPECT_TRUE(h.web().evaluated.empty()) << "nothing published";
    EXPECT_TRUE(h.fakes.authenticator.contexts.empty()) << "no authentication";
  }
}

TEST(CardCommands, PinningAProtectedCardNeedsNoKey) {
  WithProtectedCard h;
  const Answer answer = command(h, "setCardPinned", {{"id", "P"}, {"pinned", true}});
  ASSERT_TRUE(answer.result) << answer.error.value_or("");
  // Pins are a list of ids beside the cards, so the protected content need not be opened. The
  // command answers although nobody responds to a prompt.
  EXPECT_EQ(answer.result->at("privateContent").at("pins"), Json::array({"P"}));
}

TEST(CardCommands, AMigrationBackupMakesEveryDeletionNeedTheKey) {
  Json document = Vault::defaultState();
  document["privateContent"]["items"].push_back(memo("A"));
  // The only card here is an ordinary memo, so the prompt expected below can come from nothing but
  // this reference.
  document["protectedBackupRef"] = "5B0E1E56-9C9A-4D5C-8B59-0B5B3C2A1F00";
  AppHarness h(startingFrom(document));
  ASSERT_TRUE(h.cards().protectedCards().needsProtectedBackupCleanup());
  const Answer answer = cancelledDeletion(h, {"A"});
  EXPECT_EQ(answer.error, kCancelledText);
  EXPECT_TRUE(h.cards().card("A"));
}

// Imported or damaged data may repeat an id; deleting it removes every record
// under it, the protected one too.
TEST(CardCommands, AnIdThatAProtectedCardRepeatsNeedsTheKey) {
  Json document = Vault::defaultState();
  // The ordinary record comes first on purpose: a lookup that stopped at the first "X" would find
  // nothing protected and delete both records without asking.
  document["privateContent"]["items"] = {
      memo("X"),
      {{"id", "X"},
       {"type", "text"},
       {"protected", true},
       {"protectedRef", "5B0E1E56-9C9A-4D5C-8B59-0B5B3C2A1F01"}}};
  AppHarness h(startingFrom(document));
  const Answer answer = cancelledDeletion(h, {"X"});
  EXPECT_EQ(answer.error, kCancelledText);
  // Comparing the whole document shows that neither record was removed and that loading did not
  // drop the repeated id.
  EXPECT_EQ(h.cards().state(), document);
}

TEST(CardCommands, CopyingAnswersWhatThePasteboardSaid) {
  Json document = Vault::defaultState();
  // Card "E" has no "value" key at all, which is different from an empty value; copying it must
  // still succeed.
  document["privateContent"]["items"] = {memo("A", "첫 줄\n둘째 줄"),
                                         {{"id", "E"}, {"type", "text"}, {"title", "빈 메모"}}};
  AppHarness h(startingFrom(document));

  EXPECT_EQ(command(h, "copyCard", {{"id", "E"}}).result, true);
  EXPECT_EQ(h.fakes.fakePasteboard.text, "") << "a memo without value copies the empty text";
  EXPECT_EQ(command(h, "copyCard", {{"id", "A"}}).result, true);
  EXPECT_EQ(h.fakes.fakePasteboard.text, "첫 줄\n둘째 줄");
  EXPECT_EQ(h.fakes.fakePasteboard.count, 2);

  h.fakes.fakePasteboard.refuseWrites = true;
  // A refusing pasteboard gives the result false and not an error, and the text of the last
  // successful copy stays in place.
  EXPECT_EQ(command(h, "copyCard", {{"id", "E"}}).result, false);
  EXPECT_EQ(command(h, "copy", {{"text", "다른 글"}}).result, false);
  EXPECT_EQ(h.fakes.fakePasteboard.text, "첫 줄\n둘째 줄");
  EXPECT_TRUE(h.web().evaluated.empty()) << "copying publishes nothing";
}

TEST(CardCommands, OnlyMemosAreCopied) {
  AppHarness h;
  const std::string bytes = "file bytes";
  h.cards().upsertUnprotected(
      {{"id", "F"}, {"type", "file"}, {"title", "파일"}, {"value", "a.txt"}},
      SecretBytes::fromString(bytes));
  // The file card has a value, "a.txt", so it is the type that rules it out. An id that is not a
  // string and an id that no card has get the same error.
  for (const Json& payload : {Json{{"id", "F"}}, Json{{"id", 1}}, Json{{"id", "none"}}}) {
    EXPECT_EQ(command(h, "copyCard", payload).error, "메모를 찾을 수 없어요.") << payload;
  }
  // No text was ever written, which the fake keeps apart from the empty text that a memo without
  // value copies.
  EXPECT_FALSE(h.fakes.fakePasteboard.text);
}

TEST(InlineCommands, AppInfoTellsTheBundlesVersionAndBuild) {
  AppHarness h([](test::FakePlatform& fakes) {
    fakes.bundle.versionText = "2.3.1";
    fakes.bundle.buildText = "57";
  });
  EXPECT_EQ(command(h, "appInfo", Json::object()).result, (Json{{"protectedCardsAvailable", true},
                                                                {"protectedCardsMessage", ""},
                                                                {"version", "2.3.1"},
                                                                {"build", "57"}}));

  // Protected cards need both the Secret Service and PAM.
  for (const bool keyringMissing : {true, false}) {
    // appInfo looks at both services again on each call, so they can be switched under a running
    // application. The first pass has only the keyring missing, the second only the authenticator,
    // and either one is enough to make protected cards unavailable.
    h.fakes.keychain.reachable = !keyringMissing;
    h.fakes.authenticator.isAvailable = keyringMissing;
    const Answer answer = command(h, "appInfo", Json::object());
    EXPECT_EQ(answer.result->at("protectedCardsAvailable"), false);
    EXPECT_EQ(answer.result->at("protectedCardsMessage"), kUnavailable);
  }

  h.fakes.bundle.versionText.clear();
  h.fakes.bundle.buildText.clear();
  const Answer bare = command(h, "appInfo", Json::object());
  // The keys stay in the answer when the bundle has no texts; at() would throw if they were left
  // out.
  EXPECT_EQ(bare.result->at("version"), "");
  EXPECT_EQ(bare.result->at("build"), "");
}

TEST(InlineCommands, PreferencesKeepOnlyTheirKeysInEitherForm) {
  struct Case {
    const char* name;
    Json preferences;
    // The values expected in the store afterwards, where null means that the key was not stored.
    Json radius, spacing;
  };
  // A dictionary under "privateContent" is taken as the preferences and the keys beside it are
  // ignored: radius 8 inside with spacing 6 outside stores only the radius. A wrapper that is no
  // dictionary, such as 3, is not opened, so the outer spacing counts. Only one layer is opened,
  // so a radius of 9 two layers down is not stored.
  const std::vector<Case> cases = {
      {"plain", {{"radius", 8}}, 8, nullptr},
      {"wrapped", {{"privateContent", {{"radius", 8}}}}, 8, nullptr},
      {"outer keys beside the wrapped ones",
       {{"privateContent", {{"radius", 8}}}, {"spacing", 6}},
       8,
       nullptr},
      {"a wrapper that is not a dictionary", {{"privateContent", 3}, {"spacing", 6}}, nullptr, 6},
      {"a wrapper inside the wrapper",
       {{"privateContent", {{"privateContent", {{"radius", 9}}}}}},
       nullptr,
       nullptr},
  };
  for (const Case& c : cases) {
    AppHarness h;
    // Seeds the history through the controller, past the command's filter, so that one clip and
    // revision 4 can be told apart from the empty list and 99 sent below.
    h.cards().savePreferences(
        {{"clips", {{{"id", "c1"}, {"text", "기록"}}}}, {"clipboardRevision", 4}});
    Json preferences = c.preferences;
    // The clipboard history changes only through its own command.
    Json& target =
        preferences.contains("privateContent") && preferences["privateContent"].is_object()
            ? preferences["privateContent"]
            : preferences;
    // These keys go into the dictionary that the command will really read. Placed beside a valid
    // wrapper they would be ignored anyway, and the test would prove nothing about the filter.
    target["clips"] = Json::array();
    target["clipboardRevision"] = 99;
    target["clipboardAutoCapture"] = true;
    target["items"] = Json::array();

    const Answer answer = command(h, "savePreferences", {{"preferences", preferences}});
    ASSERT_TRUE(answer.result) << c.name << ": " << answer.error.value_or("");
    EXPECT_EQ(*answer.result, h.cards().sanitizedState()) << c.name;
    const Json& content = h.app->state()["privateContent"];
    EXPECT_EQ(content.value("radius", Json()), c.radius) << c.name;
    EXPECT_EQ(content.value("spacing", Json()), c.spacing) << c.name;
    EXPECT_EQ(content["clips"].size(), 1u) << c.name;
    EXPECT_EQ(content["clipboardRevision"], 4) << c.name;
    EXPECT_FALSE(content.contains("clipboardAutoCapture")) << c.name;
    EXPECT_FALSE(content.contains("privateContent")) << c.name;
  }
}

TEST(InlineCommands, SavingPreferencesRefreshesTheBootstrapWithoutAStateEvent) {
  AppHarness h;
  // Pink uses the web list and the saved radius leaves the theme alone, so no change of list mode
  // sends an event of its own.
  h.setTheme("pink");
  const Answer answer = command(h, "savePreferences", {{"preferences", {{"radius", 12}}}});
  ASSERT_TRUE(answer.result);
  EXPECT_TRUE(eventNames(h).empty()) << "the reply carries the new state";
  // Exactly one script is expected: the new bootstrap replaces the earlier one, so a page loaded
  // later starts from the saved state and the current epoch.
  EXPECT_EQ(h.web().userScripts,
            std::vector<std::string>{
                bootstrapScript(h.cards().sanitizedState(), h.app->panel().state().stateEpoch)});
}

TEST(InlineCommands, AChangeOfCardListModeClearsTheWebReads) {
  struct Case {
    const char* name;
    std::string themeBefore;
    Json preferences;
    bool changes;
  };
  // Only crossing between the two lists counts. Mono uses the native list, while pink, retro,
  // mochi and frost use the web list, so pink to mochi sends nothing. The string "pink" as
  // settings is not read as a theme: the default takes over, and since that uses the native list,
  // leaving frost is a change.
  const std::vector<Case> cases = {
      {"web list to native", "pink", {{"settings", {{"theme", "mono"}}}}, true},
      {"native to web list", "mono", {{"settings", {{"theme", "retro"}}}}, true},
      {"settings not a dictionary count as the default theme",
       "frost",
       {{"settings", "pink"}},
       true},
      {"within the web list", "pink", {{"settings", {{"theme", "mochi"}}}}, false},
      {"no settings keep the mode", "pink", {{"radius", 4}}, false},
  };
  for (const Case& c : cases) {
    AppHarness h;
    h.setTheme(c.themeBefore);
    const Answer answer = command(h, "savePreferences", {{"preferences", c.preferences}});
    ASSERT_TRUE(answer.result) << c.name;
    const auto names = eventNames(h);
    // The whole list of names is compared, so a second clearing event, or any other event beside
    // it, would fail the case as well.
    EXPECT_EQ(names, c.changes ? std::vector<std::string>{"quovin-native-clear-web-reads"}
                               : std::vector<std::string>{})
        << c.name;
  }
}

TEST(InlineCommands, PreferencesAreRefusedWithoutAStore) {
  AppHarness h;
  // The failure is set on a running application, so both commands meet a panel whose store counts
  // as unreadable. Saving preferences answers with the storage error, while the group command asks
  // the user to return to the application and try again.
  h.app->panel().setLoadFailed();
  EXPECT_EQ(command(h, "savePreferences", {{"preferences", {{"radius", 8}}}}).error,
            "저장 형식 오류");
  EXPECT_EQ(command(h, "cardGroups", {{"action", "create"}, {"name", "집"}}).error,
            "앱으로 돌아와 다시 시도해주세요.");
  EXPECT_FALSE(h.app->state()["privateContent"].contains("radius"));
}

// What the cards ask up a layer: whether an editor is open, and which of the
// pasteboard's change counts are the application's own copies.
class FakeCardsHost final : public CardsController::Host {
public:
  bool cardEditorOpen() const override { return editorOpen; }
  // Counts are kept in the order of the calls, so a test can check both how often the history was
  // told and which change it was told about.
  void ignoreOwnClipboardChange(long changeCount) override { ignored.push_back(changeCount); }

  bool editorOpen = false;
  std::vector<long> ignored;
};

constexpr const char* kGroupID = "0C6A3E1B-5D2F-4A8C-9E7B-1F2A3B4C5D6E";

// The memo "A" and the group "집".
Json groupedDocument() {
  // The memo starts outside the group, so a "groupID" on it can only come from a move.
  return test::documentWith(Json::array({memo("A")}),
                            {{"cardGroups", Json::array({{{"id", kGroupID}, {"name", "집"}}})}});
}

// Calls a controller method that takes a reply and returns what it answered. The reply must come
// before the method returns: no queue is run here, and the callback refers to a local vector that
// is gone afterwards.
Answer answerOf(const std::function<void(const ReplyCallback&)>& command) {
  std::vector<Answer> answers;
  command([&answers](std::optional<Json> result, std::optional<std::string> error) {
    answers.push_back({std::move(result), std::move(error), std::nullopt});
  });
  EXPECT_EQ(answers.size(), 1u);
  // With no reply the count above has failed already; an empty answer avoids reading the front of
  // an empty vector.
  return answers.empty() ? Answer{} : answers.front();
}

TEST(CardsAlone, GroupsChangeOnlyWhileNoCardEditorIsOpen) {
  struct Case {
    const char* action;
    Json payload;
    // Checks the effect of the action on the stored "privateContent"; it runs only for the pass in
    // which no editor is open.
    std::function<void(const Json& content)> applied;
  };
  const Case cases[] = {
      {"create",
       {{"action", "create"}, {"name", "일"}},
       [](const Json& content) { EXPECT_EQ(content["cardGroups"].size(), 2u); }},
      {"rename",
       {{"action", "rename"}, {"id", kGroupID}, {"name", "일"}},
       [](const Json& content) { EXPECT_EQ(content["cardGroups"][0]["name"], "일"); }},
      {"delete",
       {{"action", "delete"}, {"id", kGroupID}},
       [](const Json& content) { EXPECT_TRUE(content["cardGroups"].empty()); }},
      {"move",
       {{"action", "move"}, {"ids", {"A"}}, {"groupID", kGroupID}},
       [](const Json& content) { EXPECT_EQ(content["items"][0]["groupID"], kGroupID); }},
  };
  for (const Case& c : cases) {
    // Each pass builds its own host and kit from the same document, so an accepted delete or
    // rename cannot affect the next case.
    for (const bool editorOpen : {true, false}) {
      SCOPED_TRACE(std::string(c.action) + (editorOpen ? ", an editor open" : ""));
      FakeCardsHost host;
      host.editorOpen = editorOpen;
      test::CardsKit kit(groupedDocument(), host);
      kit.showPanel();
      const Json before = kit.document();

      const Answer answer =
          answerOf([&](const ReplyCallback& reply) { kit.cards.cardGroups(c.payload, reply); });
      if (editorOpen) {
        EXPECT_EQ(answer.error, "편집 중인 내용을 저장하거나 닫은 뒤 그룹을 변경해주세요.");
        // The refusal has to come before any write: the document is unchanged and nothing is
        // published, which would otherwise close the editor.
        EXPECT_EQ(kit.document(), before);
        EXPECT_EQ(kit.publications, 0);
        continue;
      }
      ASSERT_FALSE(answer.error) << *answer.error;
      EXPECT_TRUE(answer.result);
      EXPECT_EQ(kit.publications, 1);
      c.applied(kit.document()["privateContent"]);
    }
  }
}

TEST(CardsAlone, EveryOwnCopyIsKeptFromTheHistoryOnceWhetherOrNotThePasteboardTookIt) {
  for (const bool refused : {false, true}) {
    SCOPED_TRACE(refused ? "refused" : "taken");
    FakeCardsHost host;
    test::CardsKit kit(groupedDocument(), host);
    test::FakePasteboard& pasteboard = kit.fakes.fakePasteboard;
    // The pasteboard already holds another application's copy, so the history has to be told
    // exactly which count to skip. Writes are refused only from the next line on, which lets this
    // copy through.
    pasteboard.foreignCopy("다른 앱");
    pasteboard.refuseWrites = refused;

    const Answer copied = answerOf([&](const ReplyCallback& reply) {
      kit.cards.copyCommand({{"text", "하나"}}, reply);
    });
    EXPECT_EQ(copied.result, Json(!refused));
    // The count is reported even when the write was refused, and it is the one the pasteboard
    // shows after the attempt.
    EXPECT_EQ(host.ignored, std::vector<long>{pasteboard.changeCount()});

    // This path returns a bool instead of calling a reply, but it must report its change in the
    // same way: one more entry, holding the newest count.
    EXPECT_EQ(kit.cards.copyPlainText("둘"), !refused);
    EXPECT_EQ(host.ignored.size(), 2u);
    EXPECT_EQ(host.ignored.back(), pasteboard.changeCount());

    // A text that is refused before the pasteboard is asked tells the history nothing.
    const Answer tooLarge = answerOf([&](const ReplyCallback& reply) {
      // The number 7 is not a text, and it gets the same answer as one that is too large. The
      // count of ignored changes stays at two.
      kit.cards.copyCommand({{"text", 7}}, reply);
    });
    EXPECT_EQ(tooLarge.error, "복사할 내용이 너무 커요.");
    EXPECT_EQ(host.ignored.size(), 2u);
  }
}

TEST(CardsAlone, ASaveTakesTheStagedFileFromTheFilesOnlyWhenTheStoreAcceptsIt) {
  FakeCardsHost host;
  test::CardsKit kit(groupedDocument(), host);
  const std::string id =
      kit.files.stageFile(SecretBytes(test::bytesOf("계획")), "plan.txt", std::nullopt).at("id");
  // Both attempts send the same card with the same staged id and differ only in the type, so the
  // type alone decides whether the store accepts it.
  const auto save = [&](const std::string& type) {
    return answerOf([&](const ReplyCallback& reply) {
      kit.cards.saveCard({{"card", with(test::fileCard("F", id), "type", type)}}, reply);
    });
  };

  // A memo cannot carry a file: the store refuses, and the staged file stays.
  EXPECT_TRUE(save("text").error);
  // The pending file must survive the failed save, because the second attempt uses it without
  // staging it again.
  EXPECT_NE(kit.files.pendingFile(id), nullptr);

  const Answer saved = save("file");
  ASSERT_FALSE(saved.error) << *saved.error;
  // The file has changed hands: its staged entry is gone, and the same bytes are read back from
  // the store under the card's id "F", not under the staged id.
  EXPECT_EQ(kit.files.pendingFile(id), nullptr);
  EXPECT_EQ(kit.store.cards->readAttachment("F").data, test::bytesOf("계획"));
}

} // namespace
} // namespace zindle::card_commands_test
