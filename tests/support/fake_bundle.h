// A bundle with the identifier, version and resources folder the test chooses.
#pragma once

#include "platform/bundle.h"

#include <vector>

namespace zindle::test {

// Answers each bundle query from a public field, so a test can change a value between calls. Only
// identifier() leaves a trace: it appends to the event list when one is attached, which lets a
// test check when the identifier was read relative to other logged calls.
class FakeBundle : public Bundle {
public:
  ~FakeBundle() override;
  std::optional<std::string> identifier() const override {
    if (events)
      events->push_back("bundle.identifier");
    return id;
  }
  std::string version() const override { return versionText; }
  std::string build() const override { return buildText; }
  std::filesystem::path resourcesDirectory() const override { return resources; }
  std::filesystem::path executable() const override { return program; }
  std::string updateHost() const override { return host; }
  std::string updatePublicKey() const override { return publicKey; }

  std::optional<std::string> id = "com.vormex.zindle";
  std::string versionText = "1.0.0";
  std::string buildText = "1";
  std::filesystem::path resources;
  std::filesystem::path program;
  std::string host; // no updates by default
  std::string publicKey;
  // Borrowed, not owned: the list must outlive its use here, and null turns logging off.
  std::vector<std::string>* events = nullptr;
};

} // namespace zindle::test
