// A workspace that records the addresses it is asked to open and the files to show,
// and answers a reveal with `revealShown` at once.
#pragma once

#include "platform/workspace.h"

#include <string>
#include <vector>

namespace zindle::test {

class RecordingWorkspace : public Workspace {
public:
  ~RecordingWorkspace() override;
  void openUrl(const std::string& url) override { opened.push_back(url); }
  void revealFile(const std::filesystem::path& file,
                  std::function<void(bool shown)> done) override {
    revealed.push_back(file);
    if (done)
      done(revealShown);
  }

  std::vector<std::string> opened;
  std::vector<std::filesystem::path> revealed;
  bool revealShown = true;
};

} // namespace zindle::test
