// Driver ops for files out of the store: the sheets the controller begins, files
// on disk as an exported copy leaves them, and what the workspace was asked.
#include "driver/driver.h"

#include "base/crypto.h"
#include "storage/attachment_source.h"

#include <acl/libacl.h>
#include <cstdio>
#include <fstream>
#include <sys/acl.h>
#include <sys/stat.h>

namespace zindle::test {
namespace {

std::string hex(std::span<const std::uint8_t> bytes) {
  std::string out;
  char digit[3];
  for (const std::uint8_t byte : bytes) {
    std::snprintf(digit, sizeof digit, "%02x", byte);
    out += digit;
  }
  return out;
}

// The named entries beyond owner, group and other; 0 where ACLs are not kept.
int aclEntries(const std::filesystem::path& path) {
  acl_t acl = acl_get_file(path.c_str(), ACL_TYPE_ACCESS);
  if (!acl)
    return 0;
  int entries = 0;
  acl_entry_t entry;
  for (int found = acl_get_entry(acl, ACL_FIRST_ENTRY, &entry); found == 1;
       found = acl_get_entry(acl, ACL_NEXT_ENTRY, &entry)) {
    acl_tag_t tag;
    if (acl_get_tag_type(entry, &tag) == 0 && (tag == ACL_USER || tag == ACL_GROUP))
      ++entries;
  }
  acl_free(acl);
  return entries;
}

} // namespace

std::filesystem::path Driver::scratchPath(const std::string& text) const {
  if (!text.starts_with("$tmp"))
    return text;
  std::string rest = text.substr(4);
  while (rest.starts_with("/"))
    rest.erase(0, 1);
  return rest.empty() ? scratch_ : scratch_ / rest;
}

std::string Driver::scratchText(const std::filesystem::path& path) const {
  const std::string text = path.string();
  std::error_code ignored;
  const std::string base = std::filesystem::weakly_canonical(scratch_, ignored).string();
  for (const std::string& prefix : {scratch_.string(), base})
    if (!prefix.empty() && text.starts_with(prefix))
      return "$tmp" + text.substr(prefix.size());
  return text;
}

void Driver::addFileOps() {
  scratch_ = options_.storage / "scratch";
  std::filesystem::create_directories(scratch_);
  // Home is the scratch folder, so that a place named from home reads the same in
  // every run ("~/...").
  fakes_.folders.homeFolder = scratch_;

  ops_["file"] = [this](const Json& line) {
    const auto text = stringMember(line, "path");
    if (!text)
      return print({{"driverError", "file needs a path"}});
    const std::filesystem::path path = scratchPath(*text);
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
      return print({{"file", nullptr}});
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                          std::istreambuf_iterator<char>()};
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", info.st_mode & 07777);
    print({{"file",
            {{"mode", mode},
             {"size", bytes.size()},
             {"sha256", hex(sha256(bytes))},
             {"aclEntries", aclEntries(path)}}}});
  };
  ops_["fs"] = [this](const Json& line) {
    const auto text = stringMember(line, "path");
    if (!text)
      return print({{"driverError", "fs needs a path"}});
    const std::filesystem::path path = scratchPath(*text);
    std::error_code ignored;
    if (stringMember(line, "do") == "remove")
      return (void)std::filesystem::remove(path, ignored);
    std::filesystem::create_directories(path.parent_path(), ignored);
    std::ofstream(path, std::ios::binary) << stringMember(line, "text").value_or("");
  };
  // An ordinary file card made from the file at "path": its bytes, its name and a
  // bookmark of it, stored without a publication.
  ops_["fileCard"] = [this](const Json& line) {
    const auto id = stringMember(line, "id");
    const auto text = stringMember(line, "path");
    if (!id || !text || !app_->store().cards)
      return print({{"driverError", "fileCard needs an id and a path"}});
    const std::filesystem::path path = scratchPath(*text);
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                          std::istreambuf_iterator<char>()};
    const Bytes bookmark = AttachmentSource::bookmark(path);
    app_->store().cards->upsertUnprotected(
        {{"id", *id}, {"type", "file"}, {"title", *id}, {"value", path.filename().string()}},
        SecretBytes(bytes), CardStore::ByteSpan(bookmark));
  };
  ops_["workspace"] = [this](const Json&) {
    Json revealed = Json::array();
    for (const auto& path : fakes_.workspace.revealed)
      revealed.push_back(scratchText(path));
    print({{"revealed", revealed}, {"opened", fakes_.workspace.opened}});
    fakes_.workspace.revealed.clear();
    fakes_.workspace.opened.clear();
  };
}

} // namespace zindle::test
