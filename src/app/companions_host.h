// The companion tools' way to the rest of the application.
#pragma once

#include "companions/companions_controller.h"

namespace zindle {

class AppDelegate;

class CompanionsHost final : public CompanionsController::Host {
public:
  explicit CompanionsHost(AppDelegate& app) : app_(app) {}

  void jsEvent(std::string_view name, const Json& detail) override;
  void publishState(bool replacingStore) override;
  void replyWithState(const ReplyCallback& reply) const override;
  const PanelWindow* panel() const override;
  bool pageLoadFailed() const override;
  void showPanel() override;
  void setLauncherPending() override;
  bool ownsProtectedClipboard(long changeCount) const override;
  bool readWindowAvailable() const override;
  void withProtectedKey(const std::string& reason, KeyCompletion completion) override;

private:
  AppDelegate& app_;
};

} // namespace zindle
