/*
 * Keeps the record's "value" and the separately held file name in step as the user switches type,
 * chooses a file or removes it. Sensitive bytes and strings are wiped before they are let go on
 * removal and on wipe(). At a save, saveRecord() builds the record from a copy and
 * changedAttachment() adds the bytes only if they must be written.
 */
#include "windows/card_window_draft.h"

#include "base/base64.h"
#include "base/unicode.h"

namespace zindle {
namespace {

bool isFileCard(const Json& card) {
  return stringMember(card, "type") == "file";
}

} // namespace

CardWindowDraft::CardWindowDraft(Json record, std::optional<SecretBytes> attachment)
    : card_(std::move(record)), attachment_(std::move(attachment)) {
  if (!card_.is_object())
    card_ = Json::object();
  if (isFileCard(card_))
    fileDraftName_ = stringMember(card_, "value").value_or("");
}

bool CardWindowDraft::isFile() const {
  return isFileCard(card_);
}

void CardWindowDraft::setType(bool file) {
  card_["type"] = file ? "file" : "text";
  // The memo text stays in its view and a chosen file here: switching back and
  // forth loses neither.
  if (file)
    card_["value"] = fileDraftName_;
}

void CardWindowDraft::replaceAttachment(SecretBytes data, std::string name, const Bytes& bookmark) {
  attachment_ = std::move(data);
  fileDraftName_ = std::move(name);
  card_["value"] = fileDraftName_;
  attachmentChanged_ = true;
  card_["sourceBookmark"] = base64Encode(bookmark);
}

void CardWindowDraft::removeAttachment() {
  if (attachment_) {
    attachment_->wipe();
    attachment_.reset();
  }
  // With the flag down, changedAttachment() has nothing to hand to a save, even if a file had been
  // chosen before.
  attachmentChanged_ = false;
  wipeString(fileDraftName_);
  fileDraftName_.clear();
  card_["value"] = "";
  card_.erase("sourceBookmark");
  card_.erase("fileID");
}

std::optional<SecretBytes> CardWindowDraft::changedAttachment() const {
  if (!isFile() || !attachmentChanged_ || !attachment_)
    return std::nullopt;
  return attachment_->clone();
}

void CardWindowDraft::wipe() {
  wipeString(fileDraftName_);
  fileDraftName_.clear();
  wipeJson(card_);
  // card_ stays an object, so isFile() still works after the wipe and answers false.
  card_ = Json::object();
  if (attachment_) {
    attachment_->wipe();
    attachment_.reset();
  }
}

Json CardWindowDraft::saveRecord(const Json& card, const std::string& title, bool protect,
                                 const std::string& memoText) {
  Json record = card;
  record["title"] = std::string(unicode::trimmed(title));
  record["protected"] = protect;
  // A file card skips this block and keeps its name, "fileID" and "sourceBookmark" as they are;
  // memoText is then ignored.
  if (!isFileCard(card)) {
    // The copy of the value it had is revealed content too.
    Json& value = record["value"];
    wipeJson(value);
    value = memoText;
    record.erase("fileID");
    record.erase("sourceBookmark");
  }
  return record;
}

} // namespace zindle
