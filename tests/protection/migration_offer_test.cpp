// The offer to convert older protected data: shown at launch while the store needs
// it, doing nothing unless accepted, and accepting runs one authentication, whose
// own duty the conversion is.
#include "bridge/panel_controller.h"
#include "cards/cards_controller.h"
#include "support/protected_app.h"

#include <gtest/gtest.h>

namespace zindle::migration_offer_test {
namespace {

constexpr const char* kAccept = "인증하고 전환";

struct MigrationOffer : test::ProtectedApp {
  // Restarts over a store holding a protected card of the older, unsealed kind.
  void relaunchWithLegacyCard() {
    // The card is added to the stored document directly, with its value in plain text, instead of
    // through the usual protecting call, which would give it the current form. Saving and
    // relaunching makes the application meet it as it would at a real start.
    Json document = cards().state();
    document["privateContent"]["items"].push_back({{"id", "old"},
                                                   {"type", "text"},
                                                   {"title", "옛 메모"},
                                                   {"value", "옛 비밀"},
                                                   {"protected", true}});
    cards().vault().saveState(document);
    relaunch();
  }
  std::shared_ptr<test::FakeSheet> offer() const {
    // `begun` also keeps sheets that have ended, so the search asks for one that is still open and
    // has the offer's title. Null means that no offer is showing.
    for (const auto& sheet : fakes.sheets.begun)
      if (sheet->isOpen() && sheet->alertOptions.message == "기존 보호 카드 보안 전환")
        return sheet;
    return nullptr;
  }
};

TEST(MigrationOffer, ALaunchOffersItOnlyWhileTheStoreNeedsIt) {
  MigrationOffer m;
  // A new store has nothing to convert. This also shows that the offer found next comes from the
  // older card.
  EXPECT_EQ(m.offer(), nullptr);
  m.relaunchWithLegacyCard();
  const auto sheet = m.offer();
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->parent, static_cast<const SheetParent*>(m.fakes.panel()));
  EXPECT_EQ(sheet->alertOptions.buttons, (std::vector<std::string>{kAccept, "나중에"}));
  EXPECT_TRUE(sheet->alertOptions.informative.starts_with("이 컴퓨터 인증 후"));

  // The first button is the accepting one, as the order of the buttons above shows. One more than
  // this value, used in the next test, is "나중에".
  sheet->end(sheet_response::alertFirstButton);
  m.settle();
  EXPECT_EQ(m.fakes.authenticator.last()->reason, "기존 보호 카드의 보안 저장 방식을 전환합니다.");
  m.authenticate();
  EXPECT_FALSE(m.cards().protectedCards().needsProtectedMigration());
  // The old value comes back when read with the protection key, so the conversion kept the content
  // and did not just clear the need for it.
  EXPECT_EQ(m.cards().protectedCards().readProtected("old", test::protectionKey()).card.at("value"),
            "옛 비밀");
  EXPECT_TRUE(m.fakes.alerts.shown.empty());

  m.relaunch();
  EXPECT_EQ(m.offer(), nullptr) << "nothing left to convert";
}

TEST(MigrationOffer, LaterOrALockDoesNothingAndTheNextLaunchOffersAgain) {
  // Two ways of not accepting: the second button, and a lock that ends the sheet without any
  // button being pressed.
  for (const bool lock : {false, true}) {
    SCOPED_TRACE(lock);
    MigrationOffer m;
    m.relaunchWithLegacyCard();
    ASSERT_NE(m.offer(), nullptr);
    if (lock)
      m.app->panel().hideInfo(); // hiding locks, which ends the panel's sheet with cancel
    else
      m.offer()->end(sheet_response::alertFirstButton + 1);
    m.settle();
    EXPECT_EQ(m.offer(), nullptr);
    // Neither way may open an authentication dialog, and the store must still need the conversion,
    // or the next launch would have nothing to offer.
    EXPECT_EQ(m.dialogs(), 0);
    EXPECT_TRUE(m.cards().protectedCards().needsProtectedMigration());
    m.relaunch();
    EXPECT_NE(m.offer(), nullptr);
  }
}

TEST(MigrationOffer, AcceptingDuringAnotherAuthenticationTellsWhy) {
  MigrationOffer m;
  m.relaunchWithLegacyCard();
  // Revealing the card leaves an authentication open while the offer is still showing, and
  // accepting then runs into it.
  m.send("revealProtectedCard", {{"id", "old"}});
  ASSERT_TRUE(m.dialogOpen());
  m.offer()->end(sheet_response::alertFirstButton);
  m.settle();
  ASSERT_EQ(m.fakes.alerts.shown.size(), 1u);
  EXPECT_EQ(m.fakes.alerts.shown[0].message, "Zindle");
  EXPECT_EQ(m.fakes.alerts.shown[0].informative,
            "앱을 연 상태에서 진행 중인 인증을 먼저 완료해주세요.");
  // Still the one dialog of the reveal: accepting neither started a second authentication nor
  // replaced the first.
  EXPECT_EQ(m.dialogs(), 1);
}

} // namespace
} // namespace zindle::migration_offer_test
