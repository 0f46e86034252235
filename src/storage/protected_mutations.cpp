// Saving a card as protected, and turning a protected card back into an ordinary
// one. New content always goes into a new file under a fresh name; the document
// that names it is saved; only then is the old file given up, through the retired
// lists, so a removal that fails is retried instead of forgotten.
#include "storage/protected_cards.h"

#include "base/unicode.h"
#include "base/uuid.h"
#include "storage/card_store.h"
#include "storage/card_store_internal.h"

namespace zindle {
namespace {

using namespace store_detail;

} // namespace

// Old envelopes join the list of retired backups: it names `.protected` files that
// await removal, and the cleanup removes each one that neither a card nor the
// pending backup still names, which is exactly the rule an old envelope needs.
// Documents of earlier versions mean the same by it, so nothing new is stored.
void ProtectedCards::retireEnvelopes(StateDocument& document,
                                     const std::vector<std::string>& references) {
  if (references.empty())
    return;
  std::set<std::string> retired(references.begin(), references.end());
  // Entries that are not text are left out rather than emptying the whole list.
  if (const Json* present = arrayMember(document, "retiredProtectedBackupRefs"))
    for (const Json& entry : *present)
      if (entry.is_string())
        retired.insert(entry.get<std::string>());
  document["retiredProtectedBackupRefs"] = retired;
}

void ProtectedCards::replaceProtected(Json card, std::optional<ByteSpan> attachment,
                                      const Json* previous, const SecretBytes& key, StoreDone done,
                                      bool keepsStoredGroup) {
  JsonWiper wipeCard{card};
  const std::string id = card["id"].get<std::string>();
  // `previous` lies in the current document, which the commit replaces.
  const std::optional<std::string> previousReference =
      previous ? stringMember(*previous, "protectedRef") : std::nullopt;
  const std::optional<std::string> previousFileID =
      previous ? stringMember(*previous, "fileID") : std::nullopt;

  const std::string reference = makeUuid();
  CardStore::Write write;
  write.files.push_back(
      {envelopeName(reference), envelopeWriter(envelope(card, attachment), reference, id, key)});

  Json nextItems = store_.writableItems();
  Json record = placeholder(card, reference);
  if (keepsStoredGroup && previous)
    keepStoredGroup(record, *previous);
  if (const std::optional<std::size_t> index = store_.cardIndex(id))
    nextItems[*index] = std::move(record);
  else
    nextItems.push_back(std::move(record));
  StateDocument next = store_.replacingItems(std::move(nextItems));
  if (previousReference)
    retireEnvelopes(next, {*previousReference});
  // After a write that could not be synced, the old envelope may still be what the
  // folder holds after a crash, so it is left for a later pass: the store runs
  // `after` only after a save in full.
  if (previousReference || previousFileID)
    write.after = [this, previousReference, previousFileID](StoreDone done) {
      const bool fileGivenUp =
          previousFileID &&
          !textValues(store_.items(), "fileID").contains(canonicalKey(*previousFileID));
      if (!previousReference && !fileGivenUp)
        return done(nullptr);
      store_.retiredFiles_.retryRetiredAttachments(std::move(done));
    };
  store_.commit(std::move(next), std::move(write), std::move(done));
}

void ProtectedCards::protectCard(const Json& incoming, std::optional<ByteSpan> attachment,
                                 const SecretBytes& key, std::optional<ByteSpan> sourceBookmark,
                                 StoreDone done) {
  store_.mutate(std::move(done), [&](StoreDone done) {
    const Json& stored = store_.writableItems();
    store_.requireWritableGroups();
    Json card = validateCard(incoming, store_.groups(), store_.items());
    JsonWiper wipeCard{card};
    const std::optional<std::size_t> index =
        store_.cardIndex(card["id"].get_ref<const std::string&>());
    const Json* previous = index ? &stored[*index] : nullptr;
    card["protected"] = true;
    // An existing card keeps its stored id, which its envelope is bound to.
    if (previous)
      card["id"] = previous->at("id");
    const bool isFile = card["type"] == "file";

    OpenedEnvelope current;
    const Json* readable = previous;
    std::optional<SecretBytes> kept;
    if (previous && boolMember(*previous, "protected")) {
      current = readProtectedEnvelope(card["id"].get_ref<const std::string&>(), key);
      kept = current.attachment();
      checkEnvelope(current.card, spanOf(kept));
      readable = &current.card;
      if (attachment || !isFile)
        kept.reset();
    } else if (previous && isFile && !attachment) {
      if (member(incoming, "fileID")) {
        const std::optional<std::string> given = stringMember(incoming, "fileID");
        const std::optional<std::string> storedID = stringMember(*previous, "fileID");
        const bool same =
            given && storedID ? unicode::canonicallyEqual(*given, *storedID) : !given && !storedID;
        if (!same)
          throw Vault::failure("첨부파일을 다시 선택해주세요.");
      }
      if (std::optional<Bytes> bytes = attachmentFor(store_.vault_, *previous))
        kept = intoSecret(*bytes);
    }

    applySourceBookmark(card, readable, attachment.has_value(), sourceBookmark);
    replaceProtected(std::move(card), attachment ? attachment : spanOf(kept), previous, key,
                     std::move(done));
  });
}

void ProtectedCards::unprotectCard(std::string_view id, const SecretBytes& key,
                                   const Json* updatedCard, std::optional<SecretBytes> attachment,
                                   std::optional<ByteSpan> sourceBookmark, StoreDone done) {
  store_.mutate(std::move(done), [&](StoreDone done) {
    store_.writableItems();
    store_.requireWritableGroups();
    const OpenedEnvelope current = readProtectedEnvelope(id, key);
    std::optional<SecretBytes> currentAttachment = current.attachment();
    checkEnvelope(current.card, spanOf(currentAttachment));
    const Json* record = store_.findCard(id);
    const std::string storedID = record->at("id").get<std::string>();
    const std::optional<std::string> oldReference = stringMember(*record, "protectedRef");

    if (updatedCard) {
      const std::optional<std::string> given = stringMember(*updatedCard, "id");
      if (!given || !unicode::canonicallyEqual(*given, storedID))
        throw Vault::failure("수정할 카드의 식별자가 일치하지 않아요.");
    }
    Json card =
        updatedCard ? validateCard(*updatedCard, store_.groups(), store_.items()) : current.card;
    JsonWiper wipeCard{card};
    card["id"] = storedID;
    card.erase("fileID");
    card["protected"] = false;
    applySourceBookmark(card, &current.card, attachment.has_value(), sourceBookmark);
    // The bytes the card keeps in the clear: the given ones, or those it had, moved
    // into the write rather than copied.
    std::optional<SecretBytes>& storing =
        attachment ? attachment : (card["type"] == "file" ? currentAttachment : attachment);
    checkEnvelope(card, spanOf(storing));

    CardStore::Write write;
    if (storing) {
      const std::string fileID = makeUuid();
      write.attachment(fileID + ".file", std::move(*storing));
      card["fileID"] = fileID;
    }

    const std::optional<std::size_t> index = store_.cardIndex(storedID);
    if (!index)
      throw Vault::failure("카드를 찾지 못했어요.");
    Json nextItems = store_.writableItems();
    nextItems[*index] = card;
    StateDocument next = store_.replacingItems(std::move(nextItems));
    if (oldReference) {
      retireEnvelopes(next, {*oldReference});
      write.after = [this](StoreDone done) {
        store_.retiredFiles_.retryRetiredAttachments(std::move(done));
      };
    }
    store_.commit(std::move(next), std::move(write), std::move(done));
  });
}

} // namespace zindle
