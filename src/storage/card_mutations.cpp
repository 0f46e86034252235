// The mutations of ordinary cards and of the preferences.
#include "storage/card_store.h"

#include "base/unicode.h"
#include "base/uuid.h"
#include "storage/card_store_internal.h"

#include <map>

namespace zindle {
namespace {

using namespace store_detail;

constexpr const char* kProtectedMessage = "보호된 카드는 이 컴퓨터 인증 후에 변경해주세요.";
constexpr const char* kReorderMessage = "카드 순서가 최신 목록과 일치하지 않아요.";

} // namespace

// Replaces the card in its place when the id is stored, and appends it otherwise. A file card
// either brings a new attachment or keeps the stored one; a text card may have neither an
// attachment nor a source bookmark. A failed check throws before the commit, leaving the document
// unchanged.
void CardStore::upsertUnprotected(const Json& incoming, std::optional<SecretBytes> attachment,
                                  std::optional<ByteSpan> sourceBookmark, StoreDone done) {
  mutate(std::move(done), [&](StoreDone done) {
    const Json& stored = writableItems();
    // A grouped card resolves its group against the stored list, which must be readable.
    requireWritableGroups();
    // The result is rebuilt from checked members and is sure to have a text `id`, which the next
    // line relies on.
    CardRecord card = validateCard(incoming, groups(), items());
    const std::string id = card["id"].get<std::string>();
    const std::optional<std::size_t> index = cardIndex(id);
    const Json* previous = index ? &stored[*index] : nullptr;
    // Both sides are checked, so this path can neither turn an ordinary card into a protected one
    // nor overwrite a protected one.
    if (boolMember(card, "protected") || (previous && boolMember(*previous, "protected")))
      throw Vault::failure(kProtectedMessage);

    // `validateCard` does not carry a bookmark over, so it is settled here: a given one wins, else
    // the previous one is kept unless a new attachment comes in.
    applySourceBookmark(card, previous, attachment.has_value(), sourceBookmark);

    Write write;
    const std::optional<std::string> previousFileID =
        previous ? stringMember(*previous, "fileID") : std::nullopt;
    if (card["type"] == "file") {
      if (attachment) {
        if (attachment->size() > kMaxAttachmentBytes)
          throw Vault::failure("20MB 이하의 파일만 사용할 수 있어요.");
        // A new attachment gets a fresh id, so it goes under its own name instead of overwriting
        // the file that the current document still refers to.
        const std::string fileID = makeUuid();
        write.attachment(fileID + ".file", std::move(*attachment));
        card["fileID"] = fileID;
      } else {
        // Without new bytes there must be a stored file to keep. The caller may leave `fileID` out
        // or repeat the stored one, but cannot point the card at another file.
        const bool keepable =
            previous && stringMember(*previous, "type") == "file" && previousFileID;
        const std::optional<std::string> given = stringMember(card, "fileID");
        if (!keepable || (given && !unicode::canonicallyEqual(*given, *previousFileID)))
          throw Vault::failure("첨부파일을 다시 선택해주세요.");
        // Proves that the kept file still exists and opens under the storage key.
        (void)attachmentFor(vault_, *previous);
        card["fileID"] = *previousFileID;
      }
    } else if (attachment) {
      throw Vault::failure("메모에 파일을 첨부할 수 없어요.");
    }

    std::vector<ItemSource> plan = unchangedItems();
    if (index)
      plan[*index] = std::move(card);
    else
      plan.emplace_back(std::move(card));
    // A card that had a file may have given it up. If only the title was changed, the id is still
    // found among the items and the step ends at once; if the file was replaced, the id is gone
    // and the cleanup runs.
    if (previousFileID)
      write.after = [this, previousFileID](StoreDone done) {
        if (textValues(items(), "fileID").contains(canonicalKey(*previousFileID)))
          return done(nullptr);
        retiredFiles_.retryRetiredAttachments(std::move(done));
      };
    commitItems(std::move(plan), std::move(write), std::move(done));
  });
}

// Deletes all the named cards or none: an empty list, a repeated id, an unknown id or a missing
// key throws before the commit. The records leave the document in the same commit that retires
// their envelopes.
void CardStore::deleteCards(const std::vector<std::string>& ids, const SecretBytes* key,
                            StoreDone done) {
  mutate(std::move(done), [&](StoreDone done) {
    const Json& stored = writableItems();
    std::set<std::string> doomed;
    // Repeats are found by canonical key, so two spellings of one id are refused as well.
    for (const std::string& id : ids)
      if (!doomed.insert(canonicalKey(id)).second)
        throw Vault::failure("삭제할 카드 목록이 올바르지 않아요.");
    if (doomed.empty())
      throw Vault::failure("삭제할 카드 목록이 올바르지 않아요.");

    // Every record under a named id goes, and stored data may repeat an id: each
    // protected record among them needs the key, and its envelope is retired.
    // The key stands for the user's authentication; the envelope is not opened, so
    // a card whose envelope is missing, damaged or another card's can still go.
    std::vector<std::string> envelopes;
    for (const std::string& id : ids) {
      if (!findCard(id))
        throw Vault::failure("삭제할 카드를 찾지 못했어요.");
      const std::string wanted = canonicalKey(id);
      // The whole array is scanned because `findCard` yields just one record, while the removal
      // below drops every record with this key.
      for (const Json& record : stored) {
        if (!boolMember(record, "protected") ||
            canonicalKey(stringMember(record, "id").value_or("")) != wanted)
          continue;
        if (!key)
          throw Vault::failure("보호된 카드를 삭제하려면 이 컴퓨터 인증이 필요해요.");
        // A reference that is no file name names nothing to remove.
        if (std::optional<std::string> reference = stringMember(record, "protectedRef");
            reference && isUuid(*reference))
          envelopes.push_back(std::move(*reference));
      }
    }

    // Holds only indexes into `stored`, never new records, and the `std::get` further down depends
    // on that. Deleting the second of three cards leaves 0 and 2.
    std::vector<ItemSource> kept;
    for (std::size_t i = 0; i < stored.size(); ++i)
      if (!doomed.contains(canonicalKey(stringMember(stored[i], "id").value_or(""))))
        kept.emplace_back(i);
    // One pass removes every attachment and envelope the deletion gave up.
    Write write;
    write.after = [this](StoreDone done) {
      retiredFiles_.retryRetiredAttachments(std::move(done));
    };
    // The retirement of a migration backup is sealed with the protection key, and
    // checks the whole new document.
    if (member(state_, "protectedBackupRef")) {
      // The key is needed here even if none of the deleted cards is protected, since the backup's
      // retirement is sealed with it.
      if (!key)
        throw Vault::failure("이전 복구 기록까지 정리하려면 이 컴퓨터 인증이 필요해요.");
      // The kept records are copied into a real array, because this branch needs a complete
      // document and not a plan of indexes.
      Json keptItems = Json::array();
      for (const ItemSource& entry : kept)
        keptItems.push_back(stored[std::get<std::size_t>(entry)]);
      StateDocument next =
          protectedCards_.retiringMigrationBackup(replacingItems(std::move(keptItems)), *key);
      ProtectedCards::retireEnvelopes(next, envelopes);
      return commit(std::move(next), std::move(write), std::move(done));
    }
    commitItems(std::move(kept), std::move(write), std::move(done),
                [&](StateDocument& next) { ProtectedCards::retireEnvelopes(next, envelopes); });
  });
}

// Changes one flag in the stored record and asks for no key, so a protected card can be pinned
// without opening its envelope.
void CardStore::setPinned(std::string_view id, bool value, StoreDone done) {
  mutate(std::move(done), [&](StoreDone done) {
    const Json& stored = writableItems();
    const std::optional<std::size_t> index = cardIndex(id);
    if (!index)
      throw Vault::failure("카드를 찾지 못했어요.");
    CardRecord card = stored[*index];
    card["pinned"] = value;
    std::vector<ItemSource> plan = unchangedItems();
    plan[*index] = std::move(card);
    commitItems(std::move(plan), {}, std::move(done));
  });
}

// Accepts only a full permutation of the stored cards, so a list made before a card was added or
// deleted is refused and no card gets lost.
void CardStore::reorder(const std::vector<std::string>& ids, StoreDone done) {
  mutate(std::move(done), [&](StoreDone done) {
    const Json& stored = writableItems();
    // Maps the canonical key of each card to its index in the stored array.
    std::map<std::string, std::size_t> position;
    for (std::size_t i = 0; i < stored.size(); ++i) {
      const Json* id = member(stored[i], "id");
      if (!id || !id->is_string() || !isValidCardId(id->get_ref<const std::string&>()))
        throw Vault::failure(kReorderMessage);
      // A repeated stored id refuses the reorder: records cannot be told apart.
      if (!position.emplace(canonicalKey(id->get_ref<const std::string&>()), i).second)
        throw Vault::failure(kReorderMessage);
    }
    // Equal counts, together with the checks below that each id is known and none repeats, prove a
    // permutation. For stored A, B, C the list C, A, B gives the plan 2, 0, 1; the list A, A, B
    // has the right length but fails at the second A.
    if (ids.size() != position.size())
      throw Vault::failure(kReorderMessage);
    std::vector<ItemSource> plan;
    plan.reserve(ids.size());
    std::set<std::string> seen;
    for (const std::string& id : ids) {
      std::string key = canonicalKey(id);
      auto found = position.find(key);
      if (found == position.end() || !seen.insert(std::move(key)).second)
        throw Vault::failure(kReorderMessage);
      plan.emplace_back(found->second);
    }
    commitItems(std::move(plan), {}, std::move(done));
  });
}

// Takes the preferences bare or wrapped in `privateContent`, lays the recognized keys over the
// current content and silently ignores the others. A preference that is not given keeps its value.
void CardStore::savePreferences(const Json& preferences, StoreDone done) {
  mutate(std::move(done), [&](StoreDone done) {
    requireWritableContent();
    const Json* inner = objectMember(preferences, "privateContent");
    const Json& source = inner ? *inner : preferences;
    // The stored items go on as they are, neither copied nor written anew.
    const Json* stored = storedItemArray();
    Json nextContent = Json::object();
    // `items` is left out only if it is an array that will be handed on below. Any other value
    // under that key is copied like the rest.
    for (const auto& [key, value] : content().items())
      if (!stored || key != "items")
        nextContent[key] = value;
    if (source.is_object())
      for (const auto& [key, value] : source.items())
        if (preferenceKeys.contains(key))
          nextContent[key] = value;
    StateDocument next = Json::object();
    // Copying key by key avoids duplicating `privateContent`, and with it the cards, just to
    // replace it afterwards.
    for (const auto& [key, value] : state_.items())
      if (key != "privateContent")
        next[key] = value;
    next["privateContent"] = std::move(nextContent);
    if (!stored)
      return commit(std::move(next), {}, std::move(done));
    std::vector<const Json*> records;
    records.reserve(stored->size());
    for (const Json& record : *stored)
      records.push_back(&record);
    std::vector<RecordText> texts = recordTexts_;
    texts.resize(stored->size());
    // The cached texts belong to records by position. If the counts differ, a text could stand
    // beside the wrong record, so all of them are dropped.
    if (recordTexts_.size() != stored->size())
      std::ranges::fill(texts, nullptr);
    commitParts(
        std::move(next), records, std::move(texts),
        [this] { return std::move(state_["privateContent"]["items"]); }, {}, std::move(done));
  });
}

// Serves ordinary cards only. An unknown card, a protected one and one without an attachment get
// the same message, so the answer does not tell them apart.
CardStore::AttachmentRead CardStore::readAttachment(std::string_view id) const {
  const Json* record = findCard(id);
  if (!record || boolMember(*record, "protected"))
    throw Vault::failure("첨부파일 접근이 허용되지 않았어요.");
  std::optional<Bytes> data = attachmentFor(vault_, *record);
  if (!data)
    throw Vault::failure("첨부파일 접근이 허용되지 않았어요.");
  const std::vector<CardGroup> valid = groups();
  return {publicCard(*record, valid), std::move(*data)};
}

} // namespace zindle
