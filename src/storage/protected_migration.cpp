// Converting protected data of earlier storage versions: legacy protected cards,
// whose content still lies in the state document, are sealed into envelopes of
// their own, and a migration backup is retired once every protected card has been
// shown to open. Either the whole conversion is saved or nothing is; the backup is
// retired in a save of its own after it, once the new envelopes are in place.
#include "storage/protected_cards.h"

#include "base/base64.h"
#include "base/unicode.h"
#include "base/uuid.h"
#include "storage/card_store.h"
#include "storage/card_store_internal.h"

namespace zindle {
namespace {

using namespace store_detail;

constexpr const char* kBackupPurpose = "migration-backup";
constexpr const char* kIncompleteMessage = "보호 자료 이전이 완료되지 않아 복구 기록을 유지했어요.";

bool isMapOfText(const Json* value) {
  if (!value || !value->is_object())
    return false;
  for (const Json& element : *value)
    if (!element.is_string())
      return false;
  return true;
}

// Stored data that is damaged or missing, as opposed to a failure of the system
// (an I/O error, a full disk) that a later attempt may not meet.
bool isDataGone(const Failure& failure) {
  return failure.domain() == kAppErrorDomain || failure.domain() == kCryptoErrorDomain;
}

} // namespace

StateDocument ProtectedCards::retiringMigrationBackup(StateDocument document,
                                                      const SecretBytes& key) const {
  if (!member(document, "protectedBackupRef"))
    return document;
  const std::optional<std::string> backup = stringMember(document, "protectedBackupRef");
  const Json* version = member(document, "protectedStorageVersion");
  if (!backup || !version || !version->is_number_integer() || *version != 1)
    throw Vault::failure("이전 복구 기록의 형식을 확인하지 못해 원본을 유지했어요.");

  // Every test reads the candidate document, not the store's own.
  CardStore candidate(store_.vault_, std::move(document));
  for (const Json& record : candidate.items()) {
    if (isLegacyProtected(record))
      throw Vault::failure(kIncompleteMessage);
    if (std::optional<std::string> reference = stringMember(record, "protectedRef");
        reference && unicode::canonicallyEqual(*reference, *backup))
      throw Vault::failure(kIncompleteMessage);
  }

  {
    Json saved = candidate.protectedCards_.readProtectedJSON(*backup, kBackupPurpose, key);
    JsonWiper wipeSaved{saved};
    const Json* savedVersion = member(saved, "version");
    if (!savedVersion || !savedVersion->is_number_integer() || *savedVersion != 1 ||
        !objectMember(saved, "state") || !isMapOfText(member(saved, "migratedReferences")))
      throw Vault::failure("이전 복구 기록을 검증하지 못해 원본을 유지했어요.");
  }

  for (const Json& record : candidate.items()) {
    if (!boolMember(record, "protected"))
      continue;
    const std::optional<std::string> id = stringMember(record, "id");
    if (!id)
      throw Vault::failure("보호 카드 식별자가 손상되었어요.");
    const OpenedEnvelope opened = candidate.protectedCards_.readProtectedEnvelope(*id, key);
    const std::optional<SecretBytes> attachment = opened.attachment();
    checkEnvelope(opened.card, spanOf(attachment));
  }

  document = std::move(candidate.state_);
  document.erase("protectedBackupRef");
  retireEnvelopes(document, {*backup});
  return document;
}

// What a legacy record is sealed as. Its card is carried as stored, with only the
// shape of a card asked of it, together with its attachment and source bookmark.
// A record whose data is gone (an attachment missing or damaged, a bookmark
// damaged, no card's shape, a reference that is not text) is sealed all the
// same, with what is left of it and the text every read then fails with: it
// holds no other card back, and the key deletes it.
Json ProtectedCards::legacyEnvelope(const Json& record,
                                    const std::vector<CardGroup>& groups) const {
  std::optional<SecretBytes> attachment;
  std::string failure;
  try {
    if (member(record, "protectedRef"))
      throw Vault::failure(kReferenceMessage);
    Json incoming = record;
    JsonWiper wipeIncoming{incoming};
    // A group deleted long ago reads as none rather than blocking the conversion.
    incoming["groupID"] = storedGroupOf(record, groups);
    Json card = validateCard(incoming, groups, store_.items(), CardRules::stored);
    JsonWiper wipeCard{card};
    if (std::optional<Bytes> bytes = attachmentFor(store_.vault_, record))
      attachment = intoSecret(*bytes);
    if (card["type"] == "file")
      if (std::optional<Bytes> bookmark = storedSourceBookmark(record)) {
        card["sourceBookmark"] = base64Encode(*bookmark);
        (void)intoSecret(*bookmark);
      }
    return envelope(card, spanOf(attachment));
  } catch (const Failure& gone) {
    if (!isDataGone(gone))
      throw;
    failure = gone.description();
  }
  Json card = record;
  card["id"] = stringMember(record, "id").value_or("");
  return lostEnvelope(std::move(card), spanOf(attachment), std::move(failure));
}

void ProtectedCards::migrateProtected(const SecretBytes& key, StoreDone done) {
  store_.mutate(std::move(done), [&](StoreDone done) {
    if (!needsProtectedMigration())
      return retireBackup(key, true, std::move(done));
    convertLegacy(key, std::move(done));
  });
}

void ProtectedCards::convertLegacy(const SecretBytes& key, StoreDone done) {
  const Json& stored = store_.writableItems();
  store_.requireWritableGroups();
  const std::vector<CardGroup> valid = store_.groups();
  CardStore::Write write;
  Json nextItems = stored;
  for (Json& record : nextItems) {
    if (!isLegacyProtected(record))
      continue;
    const std::string reference = makeUuid();
    Json sealed = legacyEnvelope(record, valid);
    JsonWiper wipeSealed{sealed};
    record = placeholder(sealed["card"], reference);
    const std::string purpose = sealed["card"]["id"].get<std::string>();
    write.files.push_back(
        {envelopeName(reference), envelopeWriter(std::move(sealed), reference, purpose, key)});
  }

  StateDocument next = store_.replacingItems(std::move(nextItems));
  next["protectedStorageVersion"] = 1;
  // A card whose data is gone must not hold back every other card: the backup
  // that may not retire yet is kept for a later call.
  write.after = [this, key = std::make_shared<SecretBytes>(key.clone())](StoreDone done) {
    retireBackup(*key, false, std::move(done));
  };
  store_.commit(std::move(next), std::move(write), std::move(done));
}

void ProtectedCards::retireBackup(const SecretBytes& key, bool required, StoreDone done) {
  const auto retry = [this](StoreDone done) {
    store_.retiredFiles_.retryRetiredAttachments(std::move(done));
  };
  if (!needsProtectedBackupCleanup())
    return retry(std::move(done));
  try {
    // Cards that cannot be read cannot be shown to open: the backup stays.
    store_.writableItems();
    CardStore::Write write;
    write.after = retry;
    store_.commit(retiringMigrationBackup(store_.state_, key), std::move(write), done);
  } catch (...) {
    // Thrown before anything was written.
    if (required)
      throw;
    retry(std::move(done));
  }
}

} // namespace zindle
