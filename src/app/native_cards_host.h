// NativeCardsHost gives the native card list what it asks of the rest of the
// application, from the application controller's own members.
#pragma once

#include "cardlist/native_cards_controller.h"

namespace zindle {

class AppDelegate;

class NativeCardsHost final : public NativeCardsController::Host {
public:
  explicit NativeCardsHost(AppDelegate& app) : app_(app) {}

  PanelWindow* panelWindow() override;
  WebView* webView() override;
  void jsEvent(std::string_view name, const Json& detail,
               std::function<void()> completion) override;
  const std::string& stateEpoch() const override;
  bool quitting() const override;
  void handleCommand(const std::string& command, const Json& payload, ReplyCallback reply) override;
  void publishChange() override;
  bool readWindowAvailable() const override;
  ProtectedReadSessions& readSessions() override;
  bool validReadSession(const ProtectedReadSessions::Entry& lease) const override;
  void revokeReadSessions(const std::vector<ProtectedReadSessions::Revoked>& revoked) override;
  bool authenticating() const override;
  bool protectedEditorsOpen() const override;
  void lockAllProtected() override;
  void revealAllProtectedCards(const ReplyCallback& reply) override;
  void withProtectedKey(const std::string& reason, KeyCompletion completion) override;
  bool copyPlainText(const std::string& text) override;
  bool copyProtected(const std::string& text, std::optional<std::string> leaseID,
                     double lifetime) override;
  void withdrawProtectedCopy(const std::string& leaseID) override;
  std::optional<double> protectedCopyRemaining() const override;
  CardWindowServices cardWindowServices() override;

private:
  AppDelegate& app_;
};

} // namespace zindle
