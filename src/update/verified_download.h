// An update archive as it downloads: written into a new file of its own in the
// private updates folder and hashed as it arrives, then held to what the feed
// promised (its length, its SHA-256, and an Ed25519 signature of that digest under
// the build's update key). A download that fails anywhere leaves no file behind;
// one whose process was killed is removed by removePartialDownloads at the next
// start. The file is locked while its download runs, so a sweep spares it.
#pragma once

#include "base/crypto.h"
#include "platform/appcast_parser.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

namespace zindle {

inline constexpr std::uint64_t kMaximumArchiveLength = 256ull << 20;

struct ArchiveExpectation {
  std::uint64_t length = 0;
  std::array<std::uint8_t, 32> sha256{};
  std::vector<std::uint8_t> signature;

  // What `item` promises, or nothing when its length (at most the maximum), digest
  // (64 hex digits) or signature (Base64 of 64 bytes) is malformed.
  static std::optional<ArchiveExpectation> of(const AppcastItem& item);
};

class VerifiedDownload {
public:
  // Makes `folder` (0700, ours, not a link) when missing and a new file in it.
  // Throws Failure when either cannot be made.
  VerifiedDownload(const std::filesystem::path& folder, ArchiveExpectation expected,
                   std::vector<std::uint8_t> publicKey);
  ~VerifiedDownload();
  VerifiedDownload(const VerifiedDownload&) = delete;
  VerifiedDownload& operator=(const VerifiedDownload&) = delete;

  // Writes and hashes the next piece. False, with nothing written, once more than
  // the promised length would have arrived or the write failed.
  bool append(std::string_view chunk);
  // True when every byte arrived and the digest and its signature check out; the
  // file is then kept until this object goes. Otherwise the file is removed.
  bool finish();

  const std::filesystem::path& path() const { return path_; }
  std::uint64_t received() const { return received_; }
  // Removes the file now (it is removed at destruction anyway unless released).
  void discard();
  // Leaves the file to the caller.
  std::filesystem::path release();

private:
  ArchiveExpectation expected_;
  std::vector<std::uint8_t> publicKey_;
  std::filesystem::path path_;
  int fd_ = -1;
  std::uint64_t received_ = 0;
  Sha256 hash_;
  bool failed_ = false;
  bool keep_ = false;
};

// Removes from `folder` every partial download (".download-<UUID>", a regular file of
// this user) that no running download holds. Never throws; a missing folder has none.
void removePartialDownloads(const std::filesystem::path& folder);

// Makes `folder` and its missing parents; the folder itself 0700, owned by this user
// and not a link. Throws Failure.
void makePrivateFolder(const std::filesystem::path& folder);

} // namespace zindle
