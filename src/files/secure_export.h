// SecureExport writes a plain copy of some bytes to a place the user chose, so that
// either the complete file lands there, owner-only (0600, no extended ACL entries),
// or nothing changes there. The parent folder is opened once and every later call is
// made relative to it, so a folder swapped for a link meanwhile cannot redirect the
// file. The bytes go into a staging file inside a private folder beside the
// destination, are flushed, may be vetoed by the caller, are checked to still be
// the file that was written, and are renamed over the destination in one step.
// Every failure removes what was staged. A kill cannot run that removal, so before
// the staging folder is made its place is recorded in the storage folder, and the
// next start removes whatever a record still names. Stateless; any thread.
#pragma once

#include "base/failure.h"
#include "platform/file_system.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>

namespace zindle {

namespace SecureExport {

inline constexpr const char* errorDomain = "Zindle.SecureExport";
inline constexpr const char* stagingPrefix = ".zindle-export-";
inline constexpr const char* folderPrefix = ".zindle-export-tmp-";
// The folder inside the storage folder that holds one record per staging folder.
inline constexpr const char* recordFolderName = "export-staging";

enum class Stage {
  created,        // empty, 0600, no extended ACL entries, before any byte
  readyToPublish, // every byte written and flushed, before the last checks
};

// The writer's own errors: domain "Zindle.SecureExport", code 1.
Failure failure(const std::string& text);

using Veto = std::function<void()>;
using Inspection = std::function<void(Stage, const std::filesystem::path& staging)>;

// Publishes `data` at the absolute path `destination`; throws otherwise. The veto
// runs once, after the flush and right before the destination is checked again;
// whatever it throws is rethrown unchanged. Inspection sees the staging file at
// both stages. System call failures throw posixFailure(errno). With `records`,
// the staging folder is recorded there, durably, before it is made, and the record
// goes once the folder is gone; a write that cannot record writes nothing.
void write(std::span<const std::uint8_t> data, const std::filesystem::path& destination,
           const Veto& validateBeforePublication = nullptr, const Inspection& inspection = nullptr,
           FileSystem& fs = FileSystem::system(), const std::filesystem::path& records = {});

// Removes what writes that lost their process left behind: every staging folder
// that a record in `records` names, with the staging file in it, then the record.
// Only those two names are touched and neither is followed when it is a link; a
// folder holding anything else keeps it. A record whose folder cannot be reached
// (a volume not mounted now) stays for the next time. Must run before any write
// that records in `records` starts.
void sweepStaging(const std::filesystem::path& records, FileSystem& fs = FileSystem::system());

} // namespace SecureExport

} // namespace zindle
