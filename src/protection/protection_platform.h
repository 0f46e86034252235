// What the protection controllers take of the operating system.
#pragma once

#include "platform/application.h"
#include "platform/authenticator.h"
#include "platform/bundle.h"
#include "platform/clock.h"
#include "platform/keychain.h"
#include "platform/main_queue.h"
#include "platform/pasteboard.h"
#include "platform/scheduler.h"
#include "platform/sheets.h"

namespace zindle {

// Holds references only, so the copies kept by ProtectionController and ReadAccess share the same
// services, which must outlive both. The reference members also mean that a copy cannot be
// reassigned.
struct ProtectionPlatform {
  Application& application;
  MainQueue& mainQueue;
  Scheduler& scheduler;
  Clock& clock;
  Keychain& keychain;
  Authenticator& authenticator;
  Pasteboard& pasteboard;
  Sheets& sheets;
  const Bundle& bundle;
};

} // namespace zindle
