// What the updater and its engine take of the platform.
#pragma once

#include "platform/alerts.h"
#include "platform/appcast_parser.h"
#include "platform/application.h"
#include "platform/bundle.h"
#include "platform/http_client.h"
#include "platform/main_queue.h"
#include "platform/scheduler.h"
#include "platform/user_defaults.h"
#include "platform/user_folders.h"
#include "platform/workspace.h"

namespace zindle {

// Holds references only, so a copy, such as the one the engine keeps, shares the same services,
// and each of them must outlive its users. Every member has to be bound at construction.
struct UpdatePlatform {
  HttpClient& http;
  AppcastParser& appcast;
  Alerts& alerts;
  Scheduler& scheduler;
  MainQueue& mainQueue;
  UserDefaults& defaults;
  Bundle& bundle;
  UserFolders& folders;
  Workspace& workspace;
  Application& application;
};

} // namespace zindle
