// A workspace that records the addresses it is asked to open.
#pragma once

#include "platform/workspace.h"

#include <string>
#include <vector>

namespace zindle::test {

class RecordingWorkspace : public Workspace {
public:
  void openUrl(const std::string& url) override { opened.push_back(url); }

  std::vector<std::string> opened;
};

} // namespace zindle::test
