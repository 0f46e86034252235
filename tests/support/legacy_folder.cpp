/*
 * Builds old-style data folders for tests, first in memory as a JSON document plus attachment
 * bytes, then on disk. `namedLegacyFolder` picks a fixture by its text name, and
 * `writeLegacyFolder` seals the document and each attachment with one key into separate files.
 * `folderSnapshot` works on its own: it turns a folder's entries into a map, so that two states
 * can be compared.
 */
#include "support/legacy_folder.h"

#include <fstream>
#include <stdexcept>

namespace zindle::test {
namespace {

// Bytes that do not repeat within a file, the same on every run.
Bytes patterned(std::size_t size, std::uint32_t seed) {
  Bytes bytes(size);
  // Unsigned arithmetic wraps modulo 2^32, which gives the same sequence on every platform. The
  // added 1 keeps a seed of 0 from starting at state 0.
  std::uint32_t state = seed * 2654435761u + 1;
  for (auto& byte : bytes) {
    state = state * 1664525u + 1013904223u;
    // The top byte is taken because the low bits of such a generator repeat after short cycles.
    byte = static_cast<std::uint8_t>(state >> 24);
  }
  return bytes;
}

constexpr const char* kWorkGroup = "6B0E5C1A-3D2F-4A8B-9C7D-1E2F3A4B5C6D";
constexpr const char* kHomeGroup = "0D9C8B7A-6F5E-4D3C-8B2A-19F8E7D6C5B4";
// Two items, file-1 and file-3, refer to this one attachment.
constexpr const char* kReport = "7A1B2C3D-4E5F-4061-8728-394A5B6C7D8E";
constexpr const char* kPhoto = "1F2E3D4C-5B6A-4978-8695-A4B3C2D1E0F9";
constexpr const char* kContract = "C0FFEE00-1234-4567-89AB-CDEF01234567";
constexpr const char* kArchive = "9e8d7c6b-5a49-4837-a261-5f4e3d2c1b0a"; // written lower case
constexpr const char* kEmpty = "00112233-4455-4677-8899-AABBCCDDEEFF";
// Appears only in the retired list: no item refers to it and no attachment is written for it.
constexpr const char* kRetiredLong = "5D4C3B2A-1F0E-4D9C-8B7A-695847362514";

Json memoRecord(const std::string& id, const std::string& title, const std::string& value) {
  return {{"id", id},       {"type", "text"},  {"title", title},
          {"value", value}, {"pinned", false}, {"protected", false}};
}

// `value` holds the file name shown to the user, while `fileID` is the key into the attachments
// and names the file on disk.
Json fileRecord(const std::string& id, const std::string& title, const std::string& name,
                const std::string& fileID) {
  return {{"id", id},        {"type", "file"},     {"title", title},  {"value", name},
          {"pinned", false}, {"protected", false}, {"fileID", fileID}};
}

} // namespace

// Gathers the awkward cases in one folder: an attachment shared by two items, an id in lower case,
// an empty file, protected items, text outside ASCII, and keys such as `color` that only one
// record has. Tests may rely on these details, so change them with care.
LegacyFolder realisticLegacyFolder() {
  LegacyFolder folder;
  Json items = Json::array();
  Json shopping = memoRecord("memo-1", "장보기 목록 🛒", "우유, 계란\n🍎 사과 3개\n");
  shopping["pinned"] = true;
  shopping["groupID"] = kWorkGroup;
  items.push_back(shopping);
  Json family = memoRecord("memo-2", "가족 👩‍👩‍👧‍👦", "주말 계획 😀");
  family["color"] = "peach"; // a key of an older page, carried along
  items.push_back(family);
  items.push_back(fileRecord("file-1", "분기 보고서", "보고서.pdf", kReport));
  Json photo = fileRecord("file-2", "여행 사진 🏝️", "사진.png", kPhoto);
  photo["groupID"] = kHomeGroup;
  items.push_back(photo);
  items.push_back(fileRecord("file-3", "보고서 사본", "보고서 (1).pdf", kReport));
  items.push_back({{"id", "secret-1"},
                   {"type", "text"},
                   {"title", "은행 🔒"},
                   {"value", "비밀번호 1234"},
                   {"pinned", false},
                   {"protected", true}});
  Json contract = fileRecord("secret-2", "계약서", "계약서.pdf", kContract);
  contract["protected"] = true;
  items.push_back(contract);
  items.push_back(fileRecord("file-4", "압축 파일", "archive.zip", kArchive));
  items.push_back(fileRecord("file-5", "빈 파일", "empty.txt", kEmpty));

  folder.document = {
      {"privateContent",
       {{"items", items},
        {"cardGroups", Json::array({{{"id", kWorkGroup}, {"name", "업무 📁"}},
                                    {{"id", kHomeGroup}, {"name", "집"}}})},
        {"settings", {{"theme", "pink"}, {"sound", true}, {"volume", 70}}},
        {"calendar",
         Json::array({{{"id", "ev-1"}, {"title", "치과 🦷"}, {"date", "2024-05-02"}}})},
        {"todos", Json::array({{{"id", "todo-1"}, {"text", "세금 신고"}, {"done", false}}})},
        {"bookmarks", Json::array()},
        {"timer", {{"minutes", 25}}},
        {"orderMode", "manual"},
        {"legacyLayout", {{"columns", 2}}}}},
      {"retiredAttachmentIDs", Json::array({kRetiredLong})},
      {"legacyFormat", 3}};

  // Different seeds give the attachments different contents, so a mix-up between them shows. The
  // sizes run from nothing to 2.5 million bytes.
  folder.attachments[kReport] = patterned(300'000, 1);
  folder.attachments[kPhoto] = patterned(1'024, 2);
  folder.attachments[kContract] = patterned(40'000, 3);
  folder.attachments[kArchive] = patterned(2'500'000, 4);
  // The empty entry is still needed: without it no file would be written for file-5.
  folder.attachments[kEmpty] = Bytes();
  return folder;
}

// A small folder without groups or attachments, whose second memo has an empty value.
LegacyFolder memoLegacyFolder() {
  LegacyFolder folder;
  folder.document = {{"privateContent",
                      {{"items", Json::array({memoRecord("memo-a", "첫 메모", "안녕 👋"),
                                              memoRecord("memo-b", "둘째 메모", "")})},
                       {"settings", {{"theme", "mochi"}}}}}};
  return folder;
}

LegacyFolder numberedLegacyFolder(int count) {
  LegacyFolder folder;
  // Made an array explicitly, so a count of 0 gives an empty list and not a JSON null.
  Json items = Json::array();
  for (int i = 1; i <= count; ++i)
    items.push_back(memoRecord("memo-" + std::to_string(i), "메모 " + std::to_string(i), ""));
  folder.document = {{"privateContent", {{"items", std::move(items)}}}};
  return folder;
}

LegacyFolder namedLegacyFolder(const std::string& name) {
  if (name == "realistic")
    return realisticLegacyFolder();
  if (name == "memos")
    return memoLegacyFolder();
  // The prefix is nine characters long, so "numbered:250" leaves "250" and makes memo-1 to
  // memo-250. `std::stoi` throws when no number follows.
  if (name.starts_with("numbered:"))
    return numberedLegacyFolder(std::stoi(name.substr(9)));
  throw std::invalid_argument("no legacy fixture named " + name);
}

// The folder must already exist. An existing file is replaced, not appended to.
void writeSealedFile(const std::filesystem::path& path, const SecretBytes& key,
                     std::span<const std::uint8_t> plaintext) {
  const Bytes sealed = sealCombined(key, plaintext);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(sealed.data()),
            static_cast<std::streamsize>(sealed.size()));
  if (!out)
    throw std::runtime_error("could not write " + path.string());
}

// Existing folders are accepted and nothing in them is removed, so files from an earlier fixture
// stay unless they have the same name.
void writeLegacyFolder(const std::filesystem::path& path, const LegacyFolder& folder,
                       const SecretBytes& key) {
  std::filesystem::create_directories(path);
  writeSealedFile(path / "state.vault", key, asBytes(toJsonText(folder.document)));
  for (const auto& [fileID, content] : folder.attachments)
    writeSealedFile(path / (fileID + ".file"), key, content);
}

// Lists direct entries only, without going into subfolders. The map sorts by name, so the result
// does not depend on the order in which the directory is read.
std::map<std::string, std::string> folderSnapshot(const std::filesystem::path& path) {
  std::map<std::string, std::string> entries;
  for (const auto& entry : std::filesystem::directory_iterator(path)) {
    const std::string name = entry.path().filename();
    // Links are tested first because the later checks follow them: a link to a folder would
    // otherwise be recorded as "<dir>".
    if (entry.is_symlink())
      entries[name] = "-> " + std::filesystem::read_symlink(entry.path()).string();
    else if (entry.is_directory())
      entries[name] = "<dir>";
    else if (entry.is_fifo())
      entries[name] = "<fifo>";
    else {
      // The string gets the file's full size first, since `read` fills existing storage and does
      // not grow it.
      std::string content(entry.file_size(), '\0');
      std::ifstream(entry.path(), std::ios::binary)
          .read(content.data(), static_cast<std::streamsize>(content.size()));
      entries[name] = std::move(content);
    }
  }
  return entries;
}

} // namespace zindle::test
