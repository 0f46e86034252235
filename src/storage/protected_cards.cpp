// What can be told of the protected cards without the protection key.
#include "storage/protected_cards.h"

#include "storage/card_store.h"
#include "storage/card_store_internal.h"

namespace zindle {

using namespace store_detail;

// Answers from the state document's records and fields alone, opening no envelope.
// migrateProtected uses these answers to choose between converting legacy cards and going straight
// to retiring the backup.
std::optional<std::string> ProtectedCards::protectedRevision(std::string_view id) const {
  const Json* record = store_.findCard(id);
  if (!record || !boolMember(*record, "protected"))
    return std::nullopt;
  return stringMember(*record, "protectedRef");
}

bool ProtectedCards::needsProtectedMigration() const {
  for (const Json& record : store_.items())
    if (isLegacyProtected(record))
      return true;
  return false;
}

bool ProtectedCards::needsProtectedBackupCleanup() const {
  return member(store_.state_, "protectedBackupRef") != nullptr;
}

bool ProtectedCards::hasProtectedData() const {
  // The backup is itself sealed with the protection key, so it counts even when no card is left.
  if (needsProtectedBackupCleanup())
    return true;
  // Looks for the reference itself, text or not, so legacy cards, which have no envelope yet,
  // don't count.
  for (const Json& record : store_.items())
    if (member(record, "protectedRef"))
      return true;
  return false;
}

std::vector<std::string> ProtectedCards::protectedCardIDs() const {
  std::vector<std::string> ids;
  // Includes legacy cards; a protected record without a text id is skipped.
  for (const Json& record : store_.items())
    if (boolMember(record, "protected"))
      if (std::optional<std::string> id = stringMember(record, "id"))
        ids.push_back(std::move(*id));
  return ids;
}

} // namespace zindle
