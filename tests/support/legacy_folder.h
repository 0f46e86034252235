// Older storage folders as the legacy import finds them, made by the test: a state
// document and attachments, sealed into a folder under a storage key of the
// release build. The documents stay JSON, so a test can change them before
// they are written.
#pragma once

#include "base/crypto.h"
#include "base/json.h"
#include "base/secret_bytes.h"

#include <filesystem>
#include <map>
#include <span>
#include <string>

namespace zindle::test {

struct LegacyFolder {
  Json document;
  std::map<std::string, Bytes> attachments; // fileID to plaintext
};

// Memo and file cards with Korean and emoji, pinned and grouped, with attachments of
// 0 bytes to 2.5 MB (two cards share one), two legacy protected cards (a memo and a
// file) inside the document, groups, settings, calendar, todos and keys this
// version does not know, at the top, in `privateContent` and in a record.
LegacyFolder realisticLegacyFolder();
// Two memo cards and their settings, nothing else.
LegacyFolder memoLegacyFolder();
// `count` memo cards and nothing else.
LegacyFolder numberedLegacyFolder(int count);
// The fixture named "realistic", "memos" or "numbered:<count>"; throws for others.
LegacyFolder namedLegacyFolder(const std::string& name);

// Seals `plaintext` under `key` into a new file at `path`, as the vault would.
void writeSealedFile(const std::filesystem::path& path, const SecretBytes& key,
                     std::span<const std::uint8_t> plaintext);
// Writes `folder` into `path` (made when missing): state.vault and every attachment.
void writeLegacyFolder(const std::filesystem::path& path, const LegacyFolder& folder,
                       const SecretBytes& key);

// Every entry of a folder, name to content ("-> target" for a link, "<dir>",
// "<fifo>"), for comparing before and after.
std::map<std::string, std::string> folderSnapshot(const std::filesystem::path& path);

} // namespace zindle::test
