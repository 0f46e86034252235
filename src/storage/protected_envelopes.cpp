// Protected envelopes: the sealed file that holds a protected card's content, the
// placeholder record that stands for it in the card list, and the reads that open
// an envelope and check it against its placeholder.
#include "storage/protected_cards.h"

#include "base/base64.h"
#include "base/revealed_json.h"
#include "base/unicode.h"
#include "base/uuid.h"
#include "storage/card_store.h"
#include "storage/card_store_internal.h"

namespace zindle {
namespace {

using namespace store_detail;

constexpr const char* kNotFoundMessage = "보호된 카드를 찾지 못했어요.";
constexpr const char* kLegacyMessage = "기존 보호 데이터의 보안 전환이 필요해요.";
constexpr const char* kMismatchMessage = "보호 데이터의 식별자가 일치하지 않아요.";
constexpr const char* kBackfillMessage = "제목을 확인할 보호 카드를 찾지 못했어요.";
// The envelope key of a card whose data was found gone when it was sealed: the
// text every read of it fails with.
constexpr const char* kLostKey = "failure";
// One more than the Base64 length of the largest attachment.
constexpr std::size_t kAttachmentTextLimit = 26'666'669;

// Binds an envelope to its file name and to its card (or to the migration backup),
// so a file copied under another name or pointed at another card does not open.
std::string associatedData(std::string_view reference, std::string_view purpose) {
  std::string data = "Tindlebox.protected.v1:";
  data.append(reference).append(":").append(purpose);
  return data;
}

// The parser's own message quotes the text it stopped at, which here is revealed
// content; the error keeps its domain and code but not that text.
Json parseRevealed(const SecretBytes& plain) {
  try {
    return parseRevealedJson(plain.view());
  } catch (const Failure& failure) {
    throw Failure(failure.domain(), failure.code(), "보호 데이터 형식이 손상되었어요.");
  }
}

} // namespace

std::optional<SecretBytes> ProtectedCards::OpenedEnvelope::attachment() const {
  const Json* text = member(envelope, "attachment");
  if (!text || !text->is_string())
    return std::nullopt;
  std::optional<Bytes> decoded = base64Decode(text->get_ref<const std::string&>());
  if (!decoded)
    return std::nullopt;
  return intoSecret(*decoded);
}

std::string ProtectedCards::envelopeName(const std::string& reference) {
  return reference + ".protected";
}

std::function<void(Vault&)> ProtectedCards::envelopeWriter(Json dictionary,
                                                           const std::string& reference,
                                                           std::string_view purpose,
                                                           const SecretBytes& key) {
  if (!isUuid(reference))
    throw Vault::failure(kReferenceMessage);
  struct Sealing {
    Json dictionary;
    SecretBytes key;
    std::string reference;
    std::string purpose;
    ~Sealing() { wipeJson(dictionary); }
  };
  auto sealing = std::make_shared<Sealing>();
  sealing->dictionary = std::move(dictionary);
  sealing->key = key.clone();
  sealing->reference = reference;
  sealing->purpose = purpose;
  return [sealing](Vault& vault) {
    const SecretString text = toSecretJsonText(sealing->dictionary);
    const std::string data = associatedData(sealing->reference, sealing->purpose);
    const Bytes sealed = sealCombined(sealing->key, asBytes(text), asBytes(data));
    vault.writeSealed(sealed, envelopeName(sealing->reference));

    // What is on disk must open and say exactly what was sealed. The serializer is
    // deterministic, so comparing the opened text itself is the same test as
    // parsing and serializing it again, without the cost of both on 27 MB.
    const SecretBytes readBack =
        openSealed(vault, sealing->reference, sealing->purpose, sealing->key);
    if (readBack.view() != std::string_view(text))
      throw Vault::failure("보호 데이터 저장 검증에 실패했어요.");
  };
}

SecretBytes ProtectedCards::openSealed(const Vault& vault, const std::string& reference,
                                       std::string_view purpose, const SecretBytes& key) {
  if (!isUuid(reference))
    throw Vault::failure(kReferenceMessage);
  const std::optional<Bytes> sealed = vault.readSealed(envelopeName(reference));
  if (!sealed)
    throw Vault::failure("보호 데이터 파일을 찾지 못했어요.");
  const std::string data = associatedData(reference, purpose);
  return openCombined(key, *sealed, asBytes(data));
}

SecretBytes ProtectedCards::openProtected(const std::string& reference, std::string_view purpose,
                                          const SecretBytes& key) const {
  return openSealed(store_.vault_, reference, purpose, key);
}

Json ProtectedCards::readProtectedJSON(const std::string& reference, std::string_view purpose,
                                       const SecretBytes& key) const {
  Json dictionary = parseRevealed(openProtected(reference, purpose, key));
  if (!dictionary.is_object()) {
    wipeJson(dictionary);
    throw Vault::failure("보호 데이터 형식이 손상되었어요.");
  }
  return dictionary;
}

void ProtectedCards::checkEnvelope(const Json& card, std::optional<ByteSpan> attachment) {
  if (attachment && attachment->size() > kMaxAttachmentBytes)
    throw Vault::failure("20MB 이하의 파일만 사용할 수 있어요.");
  const std::optional<std::string> type = stringMember(card, "type");
  const bool needsAttachment = type == "file";
  if (attachment.has_value() != needsAttachment)
    throw Vault::failure("카드와 첨부파일의 형식이 맞지 않아요.");
  if (std::optional<Bytes> bookmark = storedSourceBookmark(card))
    (void)intoSecret(*bookmark);
}

Json ProtectedCards::envelope(const Json& card, std::optional<ByteSpan> attachment) {
  checkEnvelope(card, attachment);
  Json sealed = Json::object();
  Json& copy = sealed["card"] = card;
  copy.erase("fileID");
  copy.erase("protectedRef");
  copy["protected"] = true;
  sealed["version"] = 1;
  if (attachment)
    sealed["attachment"] = base64Encode(*attachment);
  return sealed;
}

Json ProtectedCards::placeholder(const Json& card, const std::string& reference) const {
  // Only what the public card reads is taken over; the content stays out.
  Json shown = Json::object();
  for (const char* key : {"id", "type", "pinned", "groupID"})
    if (const Json* value = member(card, key))
      shown[key] = *value;
  shown["protected"] = true;
  Json record = publicCard(shown, store_.groups());
  if (const Json* title = member(card, "title"))
    record["title"] = *title;
  else
    record.erase("title");
  record["protectedTitleVersion"] = 1;
  record["protectedRef"] = reference;
  return record;
}

Json ProtectedCards::lostEnvelope(Json card, std::optional<ByteSpan> attachment,
                                  std::string failure) {
  card.erase("fileID");
  card.erase("protectedRef");
  card["protected"] = true;
  Json sealed = {{"version", 1}, {"card", std::move(card)}, {kLostKey, std::move(failure)}};
  if (attachment)
    sealed["attachment"] = base64Encode(*attachment);
  return sealed;
}

ProtectedCards::OpenedEnvelope ProtectedCards::readProtectedEnvelope(std::string_view id,
                                                                     const SecretBytes& key) const {
  const Json* record = store_.findCard(id);
  if (!record || !boolMember(*record, "protected"))
    throw Vault::failure(kNotFoundMessage);
  return openEnvelope(*record, key);
}

ProtectedCards::OpenedEnvelope ProtectedCards::openEnvelope(const Json& record,
                                                            const SecretBytes& key) const {
  const std::optional<std::string> reference = stringMember(record, "protectedRef");
  if (!reference)
    throw Vault::failure(kLegacyMessage);
  // The stored id, not the caller's spelling of it, names the envelope's owner.
  const std::string storedID = stringMember(record, "id").value_or("");

  OpenedEnvelope opened;
  opened.envelope = readProtectedJSON(*reference, storedID, key);
  const Json* version = member(opened.envelope, "version");
  const Json* sealedCard = objectMember(opened.envelope, "card");
  if (!version || !version->is_number_integer() || *version != 1 || !sealedCard)
    throw Vault::failure(kMismatchMessage);
  const std::optional<std::string> sealedID = stringMember(*sealedCard, "id");
  if (!sealedID || !unicode::canonicallyEqual(*sealedID, storedID) ||
      !boolMember(*sealedCard, "protected") || member(*sealedCard, "fileID") ||
      member(*sealedCard, "protectedRef"))
    throw Vault::failure(kMismatchMessage);
  if (const Json* failure = member(opened.envelope, kLostKey))
    throw Vault::failure(failure->is_string() ? failure->get<std::string>() : kMismatchMessage);

  // Pin and group belong to the placeholder, which changes without the key. A
  // group that no longer exists reads as none, as the list shows it.
  Json incoming = *sealedCard;
  JsonWiper wipeIncoming{incoming};
  incoming["id"] = storedID;
  incoming["groupID"] = storedGroupOf(record, store_.groups());
  opened.card = validateCard(incoming, store_.groups(), store_.items(), CardRules::stored);
  if (opened.card["type"] == "file")
    if (std::optional<Bytes> bookmark = storedSourceBookmark(*sealedCard)) {
      opened.card["sourceBookmark"] = base64Encode(*bookmark);
      (void)intoSecret(*bookmark);
    }
  opened.card["pinned"] = boolMember(record, "pinned");
  return opened;
}

ProtectedCard ProtectedCards::readProtected(std::string_view id, const SecretBytes& key) const {
  OpenedEnvelope opened = readProtectedEnvelope(id, key);
  std::optional<SecretBytes> attachment = opened.attachment();
  checkEnvelope(opened.card, spanOf(attachment));
  return ProtectedCard(std::move(opened.card), std::move(attachment));
}

ProtectedCard ProtectedCards::readProtectedMetadata(std::string_view id,
                                                    const SecretBytes& key) const {
  OpenedEnvelope opened = readProtectedEnvelope(id, key);
  const Json* attachment = member(opened.envelope, "attachment");
  if (opened.card["type"] == "file") {
    if (!attachment || !attachment->is_string() ||
        attachment->get_ref<const std::string&>().size() >= kAttachmentTextLimit)
      throw Vault::failure("보호 첨부파일의 형식이 맞지 않아요.");
  } else if (attachment) {
    throw Vault::failure("메모와 첨부파일의 형식이 맞지 않아요.");
  }
  Json metadata = Json::object();
  for (const char* key : {"id", "type", "title", "value", "protected", "pinned", "groupID"})
    if (Json* value = &opened.card[key]; !value->is_null())
      metadata[key] = std::move(*value);
  return ProtectedCard(std::move(metadata), std::nullopt);
}

bool ProtectedCards::backfillProtectedTitle(std::string_view id, const SecretBytes& key,
                                            StoreDone done) {
  bool saving = false;
  store_.mutate(std::move(done), [&](StoreDone done) {
    const Json* record = store_.findCard(id);
    if (!record || !boolMember(*record, "protected"))
      throw Vault::failure(kBackfillMessage);
    const std::optional<std::string> reference = stringMember(*record, "protectedRef");
    if (!reference)
      throw Vault::failure(kBackfillMessage);
    const Json* version = member(*record, "protectedTitleVersion");
    if (version && version->is_number_integer() && *version == 1 && storedProtectedTitle(*record))
      return done(nullptr);

    const ProtectedCard metadata = readProtectedMetadata(id, key);
    const Json& stored = store_.writableItems();
    const std::optional<std::size_t> index = store_.cardIndex(id);
    if (!index)
      throw Vault::failure(kBackfillMessage);
    Json rebuilt = placeholder(metadata.card, *reference);
    // The title is all that changes: the group stays as stored, also when the group
    // list cannot be read.
    keepStoredGroup(rebuilt, stored[*index]);
    // A title that is blank in the envelope too stays untrusted; saving it again
    // each time would change nothing.
    if (rebuilt == stored[*index])
      return done(nullptr);
    Json nextItems = stored;
    nextItems[*index] = std::move(rebuilt);
    store_.commit(store_.replacingItems(std::move(nextItems)), {}, std::move(done));
    saving = true;
  });
  return saving;
}

} // namespace zindle
