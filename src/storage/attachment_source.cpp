/*
 * Turns the path of a file into a storable byte record, and such a record back into a path with a
 * staleness flag. Making one canonicalizes the path, stats the result and encodes both as JSON;
 * resolving decodes the JSON, stats the recorded path again and compares the two snapshots.
 * Decoding reports every defect as an empty optional, which `resolve` turns into the
 * invalid-source failure. Nothing is kept between calls, as all that resolving needs lies in the
 * bytes.
 */
#include "storage/attachment_source.h"

#include "base/base64.h"
#include "base/json.h"
#include "storage/card_store.h"

#include <cerrno>
#include <limits>
#include <optional>
#include <string>

namespace zindle {
namespace {

constexpr std::int64_t kRecordVersion = 1;

// What a bookmark records of its file.
struct Record {
  std::string path;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t modifiedSeconds = 0;
  std::int64_t modifiedNanoseconds = 0;

  // `bookmark` and `resolve` both build their snapshot here, so the stat fields go through the
  // same casts on either side of the comparison.
  static Record of(std::string path, const struct stat& info) {
    return {std::move(path),
            static_cast<std::uint64_t>(info.st_dev),
            static_cast<std::uint64_t>(info.st_ino),
            static_cast<std::int64_t>(info.st_size),
            static_cast<std::int64_t>(info.st_mtim.tv_sec),
            static_cast<std::int64_t>(info.st_mtim.tv_nsec)};
  }

  // The path is left out because `resolve` stats the recorded path itself. Nanoseconds count, so a
  // rewrite of equal size within the same second still shows when its time differs.
  bool sameFile(const Record& other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           modifiedSeconds == other.modifiedSeconds &&
           modifiedNanoseconds == other.modifiedNanoseconds;
  }
};

template <typename T> std::optional<T> integerMember(const Json& object, std::string_view key) {
  const Json* value = member(object, key);
  if (!value)
    return std::nullopt;
  // Unsigned comes first because an unsigned number also counts as an integer: read as signed,
  // 18446744073709551615 would turn into -1. Here it is refused for a signed 64-bit `T` and kept
  // for an unsigned one.
  if (value->is_number_unsigned()) {
    const auto number = value->get<std::uint64_t>();
    if (number > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
      return std::nullopt;
    return static_cast<T>(number);
  }
  if (value->is_number_integer()) {
    const auto number = value->get<std::int64_t>();
    if (number < 0 && !std::numeric_limits<T>::is_signed)
      return std::nullopt;
    return static_cast<T>(number);
  }
  return std::nullopt;
}

// File names on Linux are bytes, not necessarily UTF-8, so the path travels as Base64.
Bytes encode(const Record& record) {
  const Json json = {
      {"version", kRecordVersion},
      {"path", base64Encode(asBytes(record.path))},
      {"device", record.device},
      {"inode", record.inode},
      {"size", record.size},
      {"modifiedSeconds", record.modifiedSeconds},
      {"modifiedNanoseconds", record.modifiedNanoseconds},
  };
  const std::string text = toJsonText(json);
  return Bytes(text.begin(), text.end());
}

std::optional<Record> decode(std::span<const std::uint8_t> bytes) {
  Json json;
  try {
    json = parseJson(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  } catch (const Failure&) {
    return std::nullopt;
  }
  // Keys a later version adds are ignored; a version this one cannot read is not.
  if (integerMember<std::int64_t>(json, "version") != kRecordVersion)
    return std::nullopt;
  // A missing path and one that is not Base64 both leave `path` empty, so the single check below
  // covers them together with the numbers.
  const std::optional<std::string> path64 = stringMember(json, "path");
  const std::optional<Bytes> path = path64 ? base64Decode(*path64) : std::nullopt;
  const auto device = integerMember<std::uint64_t>(json, "device");
  const auto inode = integerMember<std::uint64_t>(json, "inode");
  const auto size = integerMember<std::int64_t>(json, "size");
  const auto seconds = integerMember<std::int64_t>(json, "modifiedSeconds");
  const auto nanoseconds = integerMember<std::int64_t>(json, "modifiedNanoseconds");
  if (!path || !device || !inode || !size || !seconds || !nanoseconds)
    return std::nullopt;
  Record record{
      std::string(path->begin(), path->end()), *device, *inode, *size, *seconds, *nanoseconds};
  // A NUL would end the path early in a system call: "/a", NUL, "b" would be looked up as "/a".
  if (record.path.empty() || record.path.front() != '/' ||
      record.path.find('\0') != std::string::npos)
    return std::nullopt;
  return record;
}

} // namespace

Failure AttachmentSource::invalidSource() {
  return Failure(errorDomain, 1,
                 "원본 파일 위치를 확인할 수 없어요. 원본 파일을 다시 선택해 주세요.");
}

Bytes AttachmentSource::bookmark(const std::filesystem::path& url, FileSystem& fs) {
  if (!url.is_absolute())
    throw invalidSource();
  std::string canonical;
  if (fs.realpath(url.string(), canonical) != 0)
    throw posixFailure(errno);
  struct stat info {};
  // The stat goes to the canonical path, so the recorded identity belongs to the very path that
  // `resolve` will look up.
  if (fs.stat(canonical, &info) != 0)
    throw posixFailure(errno);
  Bytes bytes = encode(Record::of(std::move(canonical), info));
  // A path the system can name is far shorter; the card store would refuse more.
  if (bytes.size() > kMaxSourceBookmarkBytes)
    throw invalidSource();
  return bytes;
}

AttachmentSource::Resolved AttachmentSource::resolve(std::span<const std::uint8_t> bookmark,
                                                     FileSystem& fs) {
  if (bookmark.empty())
    throw invalidSource();
  const std::optional<Record> recorded = decode(bookmark);
  if (!recorded)
    throw invalidSource();
  struct stat info {};
  if (fs.stat(recorded->path, &info) != 0) {
    // `errno` is saved at once, since a later call may overwrite it.
    const int err = errno;
    // ENOTDIR means that a parent is no longer a directory: for "/a/b/c", "/a/b" may now be a
    // plain file. To the caller that is the same as a missing file.
    if (err == ENOENT || err == ENOTDIR)
      throw invalidSource();
    throw posixFailure(err);
  }
  // A changed file is an answer and not a failure: the path comes back with `stale` set, and the
  // caller decides what to do.
  return {recorded->path, !recorded->sameFile(Record::of(recorded->path, info))};
}

} // namespace zindle
