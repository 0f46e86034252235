// CardWindowDraft is the card a card window shows or edits, held only while the
// window is open: the working record, the attachment's bytes and the name of the
// file chosen in the editor, which the new-card form keeps while it shows the memo.
// The window wipes it when cleared.
#pragma once

#include "base/crypto.h"
#include "base/json.h"
#include "base/secret_bytes.h"

#include <optional>
#include <string>

namespace zindle {

class CardWindowDraft {
public:
  // Anything but an object is an empty record.
  CardWindowDraft(Json record, std::optional<SecretBytes> attachment);
  CardWindowDraft(const CardWindowDraft&) = delete;
  CardWindowDraft& operator=(const CardWindowDraft&) = delete;

  const Json& card() const { return card_; }
  bool isFile() const;
  bool hasAttachment() const { return attachment_.has_value(); }
  // Whether a file was chosen in this window.
  bool attachmentChanged() const { return attachmentChanged_; }
  const SecretBytes* attachment() const { return attachment_ ? &*attachment_ : nullptr; }
  const std::string& fileDraftName() const { return fileDraftName_; }

  // The new-card form's memo/file switch.
  void setType(bool file);
  void replaceAttachment(SecretBytes data, std::string name, const Bytes& bookmark);
  void removeAttachment();
  // A copy of the bytes chosen in this window, for the save; nothing when they are
  // the stored ones.
  std::optional<SecretBytes> changedAttachment() const;
  void wipe();

  // What an editing window would save: the working record with the title, the
  // protection choice and (for a memo) the text; nothing for a file.
  static Json saveRecord(const Json& card, const std::string& title, bool protect,
                         const std::string& memoText);

private:
  Json card_;
  std::optional<SecretBytes> attachment_;
  bool attachmentChanged_ = false;
  std::string fileDraftName_;
};

} // namespace zindle
