#include "storage/card_store.h"
#include "storage/file_name.h"

#include "base/unicode.h"
#include "base/uuid.h"
#include "storage/card_store_internal.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <atomic>
#include <unordered_map>

namespace zindle {
namespace {

using store_detail::isArrayOfObjects;

constexpr const char* kAttachmentMissingMessage =
    "첨부파일을 찾지 못했어요. 원본 데이터를 유지했어요.";
constexpr const char* kAttachmentIdMessage = "잘못된 첨부파일 식별자예요.";
constexpr const char* kDamagedMessage =
    "저장된 카드 정보가 손상되어 변경하지 않았어요. 원본 데이터를 유지했어요.";

// A list that may be read: an array whose every element is an object. Anything
// else reads as empty.
const Json& objectList(const Json& object, std::string_view key) {
  static const Json empty = Json::array();
  const Json* value = member(object, key);
  return value && isArrayOfObjects(*value) ? *value : empty;
}

bool hasText(const Json& record, std::string_view key) {
  const Json* value = member(record, key);
  return value && value->is_string();
}

// The texts the store keeps hold what they say and little more: a text grown by
// doubling may hold nearly twice its size, and ten thousand of them add up.
std::string exactCopy(const std::string& text) {
  return std::string(text.data(), text.size());
}

std::uint64_t nextChangeStamp() {
  // Shared by every store, so that a store made in place of another never repeats
  // the stamp of the one before.
  static std::atomic<std::uint64_t> last{0};
  return ++last;
}

} // namespace

bool isFileName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         !unicode::hasControlCharacter(name);
}

namespace store_detail {

bool isArrayOfObjects(const Json& value) {
  if (!value.is_array())
    return false;
  for (const Json& element : value)
    if (!element.is_object())
      return false;
  return true;
}

std::string canonicalKey(std::string_view text) {
  return unicode::nfc(text);
}

std::optional<std::size_t> recordIndex(const Json& records, std::string_view id) {
  for (std::size_t i = 0; i < records.size(); ++i) {
    const Json* value = member(records[i], "id");
    if (value && value->is_string() &&
        unicode::canonicallyEqual(value->get_ref<const std::string&>(), id))
      return i;
  }
  return std::nullopt;
}

std::set<std::string> textValues(const Json& records, std::string_view key) {
  std::set<std::string> values;
  for (const Json& record : records)
    if (std::optional<std::string> value = stringMember(record, key))
      values.insert(canonicalKey(*value));
  return values;
}

bool isLegacyProtected(const Json& record) {
  return boolMember(record, "protected") && !stringMember(record, "protectedRef");
}

void keepStoredGroup(Json& record, const Json& stored) {
  if (const Json* group = member(stored, "groupID"))
    record["groupID"] = *group;
  else
    record.erase("groupID");
}

SecretBytes intoSecret(Bytes& bytes) {
  SecretBytes secret(bytes);
  OPENSSL_cleanse(bytes.data(), bytes.size());
  bytes.clear();
  return secret;
}

} // namespace store_detail

using namespace store_detail;

CardStore::CardStore(Vault& vault, StateDocument state, StoreWrites* writes)
    : vault_(vault), ownWrites_(writes ? nullptr : std::make_unique<StoreWrites>()),
      writes_(writes ? *writes : *ownWrites_), state_(std::move(state)),
      changeStamp_(nextChangeStamp()) {}

const Json& CardStore::content() const {
  static const Json empty = Json::object();
  const Json* value = objectMember(state_, "privateContent");
  return value ? *value : empty;
}

const Json& CardStore::items() const {
  return objectList(content(), "items");
}

const Json* CardStore::storedItemArray() const {
  const Json* value = member(content(), "items");
  return value && value->is_array() ? value : nullptr;
}

const Json* CardStore::findCard(std::string_view id) const {
  const std::optional<std::size_t> index = cardIndex(id);
  return index ? &items()[*index] : nullptr;
}

std::optional<std::size_t> CardStore::cardIndex(std::string_view id) const {
  return recordIndex(items(), id);
}

void CardStore::requireWritableContent() const {
  const Json* value = member(state_, "privateContent");
  if (!state_.is_object() || (value && !value->is_object()))
    throw Vault::failure(kDamagedMessage);
}

const Json& CardStore::writableItems() const {
  requireWritableContent();
  const Json* value = member(content(), "items");
  if (value && !isArrayOfObjects(*value))
    throw Vault::failure(kDamagedMessage);
  return items();
}

void CardStore::requireWritableGroups() const {
  const Json* value = member(content(), "cardGroups");
  if (value && !isArrayOfObjects(*value))
    throw Vault::failure(kDamagedMessage);
}

std::vector<CardGroup> CardStore::groups() const {
  std::vector<CardGroup> valid;
  std::set<std::string> kept;
  for (const Json& element : objectList(content(), "cardGroups")) {
    std::optional<std::string> id = stringMember(element, "id");
    std::optional<std::string> name = stringMember(element, "name");
    if (!id || !name || !isUuid(*id))
      continue;
    std::string normalized;
    try {
      normalized = groupName(*name);
    } catch (const Failure&) {
      continue;
    }
    if (!kept.insert(canonicalKey(*id)).second)
      continue;
    valid.push_back({std::move(*id), std::move(normalized)});
  }
  return valid;
}

namespace {

constexpr const char* kPublicOrdinaryKeys[] = {"id",     "type",      "title", "value",
                                               "pinned", "protected", "fileID"};

// Whether publicCard would give back `record` as it is: an ordinary card holding
// only keys the page sees, and a group, if any, that is valid. Its public text is
// then its stored text, and neither needs building.
bool publicCardIsRecord(const Json& record, const std::vector<CardGroup>& groups) {
  if (!record.is_object() || boolMember(record, "protected"))
    return false;
  for (const auto& [key, value] : record.items()) {
    if (key == "groupID") {
      if (!value.is_string() || !isValidGroup(value.get_ref<const std::string&>(), groups))
        return false;
    } else if (std::ranges::find(kPublicOrdinaryKeys, key) == std::end(kPublicOrdinaryKeys)) {
      return false;
    }
  }
  return true;
}

// The sanitized state's private content but for its items: the preferences, the
// valid groups, and the order and pins of the stored cards.
Json sanitizedContentWithoutItems(const Json& content, const Json& items,
                                  const std::vector<CardGroup>& valid) {
  Json privateContent = Json::object();
  for (const auto& [key, value] : content.items())
    if (CardStore::preferenceKeys.contains(key))
      privateContent[key] = value;
  Json groupList = Json::array();
  for (const CardGroup& group : valid)
    groupList.push_back(group.json());
  privateContent["cardGroups"] = std::move(groupList);
  Json order = Json::array(), pins = Json::array();
  for (const Json& record : items)
    if (const Json* id = member(record, "id"); id && id->is_string()) {
      order.push_back(*id);
      if (boolMember(record, "pinned"))
        pins.push_back(*id);
    }
  privateContent["order"] = std::move(order);
  privateContent["pins"] = std::move(pins);
  return privateContent;
}

} // namespace

Json store_detail::publicCard(const Json& record, const std::vector<CardGroup>& groups) {
  Json out = Json::object();
  if (boolMember(record, "protected")) {
    const std::optional<std::string> type = stringMember(record, "type");
    out["id"] = stringMember(record, "id").value_or("");
    out["type"] = type.value_or("text");
    out["pinned"] = boolMember(record, "pinned");
    out["protected"] = true;
    out["title"] =
        storedProtectedTitle(record).value_or(type == "file" ? "보호된 파일" : "보호된 메모");
  } else {
    for (const char* key : kPublicOrdinaryKeys)
      if (const Json* value = member(record, key))
        out[key] = *value;
  }
  if (std::optional<std::string> group = stringMember(record, "groupID");
      group && isValidGroup(*group, groups))
    out["groupID"] = std::move(*group);
  return out;
}

Json CardStore::sanitizedState() const {
  const std::vector<CardGroup> valid = groups();
  Json privateContent = sanitizedContentWithoutItems(content(), items(), valid);
  Json publicItems = Json::array();
  for (const Json& record : items())
    publicItems.push_back(publicCard(record, valid));
  privateContent["items"] = std::move(publicItems);
  return Json{{"privateContent", std::move(privateContent)}};
}

const CardStore::SanitizedText* CardStore::sanitizedStateText() const {
  if (sanitized_)
    return *sanitized_ ? &**sanitized_ : nullptr;
  const std::vector<CardGroup> valid = groups();
  if (publicGeneration_ == 0 || valid != publicGroups_) {
    publicGroups_ = valid;
    ++publicGeneration_;
  }

  const Json privateContent = sanitizedContentWithoutItems(content(), items(), valid);
  const Json& records = items();

  // The cached texts follow the stored array, which items() is unless it is malformed.
  keepRecordTexts();
  const bool cached = &records == storedItemArray() && recordTexts_.size() == records.size();
  SanitizedText out;
  // Only near the limit does the depth matter, and only there is it told exactly;
  // the public cards, made of text, Booleans and numbers, nest far less.
  std::size_t limit = kMaxJsonDepth - 3;
  while (limit < kMaxJsonDepth && jsonNestedDeeperThan(privateContent, limit))
    ++limit;
  out.depth = 1 + limit;
  try {
    // Every card's public text first, so that the whole is copied once, into a
    // buffer of its size.
    std::vector<std::string> unkept;
    std::size_t itemsSize = 2 + (records.empty() ? 0 : records.size() - 1);
    for (std::size_t i = 0; i < records.size(); ++i) {
      const RecordCache* cache = cached ? recordTexts_[i].get() : nullptr;
      if (!cache) {
        unkept.emplace_back();
        appendJsonText(unkept.back(), publicCard(records[i], valid));
        itemsSize += unkept.back().size();
        continue;
      }
      if (cache->publicGeneration != publicGeneration_) {
        if (publicCardIsRecord(records[i], valid)) {
          cache->publicIsStored = true;
          std::string().swap(cache->publicText);
        } else {
          std::string card;
          appendJsonText(card, publicCard(records[i], valid));
          cache->publicIsStored = card == cache->stored;
          cache->publicText = cache->publicIsStored ? std::string() : exactCopy(card);
        }
        cache->publicGeneration = publicGeneration_;
      }
      itemsSize += cache->publicCard().size();
    }
    std::string frame;
    std::size_t split = 0;
    appendObjectText(frame, Json::object(), "privateContent", [&](std::string& text) {
      appendObjectText(text, privateContent, "items",
                       [&](std::string& text) { split = text.size(); });
    });
    out.text.reserve(frame.size() + itemsSize);
    out.text.append(frame, 0, split);
    out.text += '[';
    std::size_t nextUnkept = 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
      if (i > 0)
        out.text += ',';
      const RecordCache* cache = cached ? recordTexts_[i].get() : nullptr;
      out.text += cache ? cache->publicCard() : unkept[nextUnkept++];
    }
    out.text += ']';
    out.text.append(frame, split);
  } catch (const Failure&) {
    sanitized_.emplace(std::nullopt);
    return nullptr;
  }
  sanitized_.emplace(std::move(out));
  return &**sanitized_;
}

CardStore::RecordText CardStore::keptText(const Json& record) {
  if (isLegacyProtected(record))
    return nullptr;
  auto kept = std::make_shared<RecordCache>();
  std::string text;
  appendJsonText(text, record, kMaxJsonDepth - 3);
  kept->stored = exactCopy(text);
  return kept;
}

void CardStore::keepRecordTexts() const {
  const Json* stored = storedItemArray();
  if (!stored || recordTexts_.size() == stored->size())
    return;
  std::vector<RecordText> texts;
  texts.reserve(stored->size());
  try {
    for (const Json& record : *stored)
      texts.push_back(keptText(record));
  } catch (const Failure&) {
    return; // a record too deep to write: the next save refuses it
  }
  recordTexts_ = std::move(texts);
}

void CardStore::releaseSanitizedText() const {
  sanitized_.reset();
}

std::optional<Json> CardStore::card(std::string_view id) const {
  const Json* record = findCard(id);
  if (!record)
    return std::nullopt;
  return publicCard(*record, hasText(*record, "groupID") ? groups() : std::vector<CardGroup>{});
}

StateDocument CardStore::replacingItems(Json newItems) const {
  const std::set<std::string> stillUsed = textValues(newItems, "fileID");
  std::set<std::string> leftBehind;
  for (const Json& record : items())
    if (std::optional<std::string> fileID = stringMember(record, "fileID");
        fileID && !stillUsed.contains(canonicalKey(*fileID)))
      leftBehind.insert(*fileID);
  StateDocument next = documentAround(leftBehind);
  next["privateContent"]["items"] = std::move(newItems);
  return next;
}

StateDocument CardStore::documentAround(const std::set<std::string>& leftBehind) const {
  // Built key by key rather than copied whole, so the old items are not copied too.
  StateDocument next = Json::object();
  for (const auto& [key, value] : state_.items())
    if (key != "privateContent")
      next[key] = value;
  Json nextContent = Json::object();
  for (const auto& [key, value] : content().items())
    if (key != "items" && key != "order" && key != "pins")
      nextContent[key] = value;

  std::set<std::string> retired = leftBehind;
  // Entries that are not text are left out rather than emptying the whole list.
  if (const Json* present = arrayMember(state_, "retiredAttachmentIDs"))
    for (const Json& entry : *present)
      if (entry.is_string())
        retired.insert(entry.get<std::string>());
  if (!retired.empty())
    next["retiredAttachmentIDs"] = retired;
  next["privateContent"] = std::move(nextContent);
  return next;
}

StateDocument store_detail::documentWithoutItems(const StateDocument& state) {
  StateDocument next = Json::object();
  for (const auto& [key, value] : state.items()) {
    if (key != "privateContent" || !value.is_object()) {
      next[key] = value;
      continue;
    }
    Json nextContent = Json::object();
    for (const auto& [contentKey, contentValue] : value.items())
      if (contentKey != "items")
        nextContent[contentKey] = contentValue;
    next[key] = std::move(nextContent);
  }
  return next;
}

std::optional<Bytes> store_detail::attachmentFor(const Vault& vault, const Json& record) {
  if (stringMember(record, "type") != "file")
    return std::nullopt;
  const std::optional<std::string> fileID = stringMember(record, "fileID");
  if (!fileID)
    throw Vault::failure(kAttachmentMissingMessage);
  if (!isUuid(*fileID))
    throw Vault::failure(kAttachmentIdMessage);
  std::optional<Bytes> bytes = vault.read(*fileID + ".file");
  if (!bytes)
    throw Vault::failure(kAttachmentMissingMessage);
  if (bytes->size() > kMaxAttachmentBytes)
    throw Vault::failure("20MB 이하의 파일만 사용할 수 있어요.");
  return bytes;
}

struct CardStore::Saving {
  std::vector<Write::File> files;
  std::function<void(StoreDone)> after;
  // state.vault: the document around its items, split where they go, and the text
  // of each item; or, without a split, the whole text, wiped after the write.
  std::string frame;
  std::size_t split = std::string::npos;
  std::vector<RecordText> texts;
  // The texts of legacy protected records, written for this save only.
  std::vector<std::string> legacy;
  std::size_t size = 0;
  // Set on the storage queue once state.vault holds the new document.
  bool committed = false;
  // What the landing adopts: `document`, with the items `adoptItems` gives when
  // there is one.
  StateDocument document;
  std::function<Json()> adoptItems;

  ~Saving() { wipeTexts(); }
  Saving() = default;
  Saving(const Saving&) = delete;
  Saving& operator=(const Saving&) = delete;

  void wipeTexts() {
    for (std::string& text : legacy)
      OPENSSL_cleanse(text.data(), text.size());
    legacy.clear();
    if (split == std::string::npos)
      OPENSSL_cleanse(frame.data(), frame.size());
  }

  // The disk part: the files, then the document; the files go again unless the
  // document was put in place.
  void run(Vault& vault) {
    std::size_t attempted = 0;
    try {
      for (Write::File& file : files) {
        ++attempted;
        file.put(vault);
        file.put = nullptr;
      }
      try {
        saveDocument(vault);
      } catch (const UnsyncedWrite&) {
        // The folder already holds the new document; memory follows it, and the
        // caller still learns that the save may not be durable.
        committed = true;
        throw;
      }
      committed = true;
    } catch (...) {
      finish(vault, attempted);
      throw;
    }
    finish(vault, attempted);
  }

  void finish(Vault& vault, std::size_t attempted) {
    wipeTexts();
    for (Write::File& file : files)
      file.put = nullptr;
    if (!committed)
      for (std::size_t i = 0; i < attempted; ++i)
        removeQuietly(vault, files[i].name);
  }

  void saveDocument(Vault& vault) {
    if (split == std::string::npos)
      return vault.saveStateText(frame);
    const std::string_view around(frame);
    // Sealed and written piece by piece: no text of the whole document is made.
    vault.saveStateParts(size, [&](const Vault::TextSink& put) {
      put(around.substr(0, split));
      put("[");
      std::size_t nextLegacy = 0;
      for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0)
          put(",");
        put(texts[i] ? texts[i]->stored : legacy[nextLegacy++]);
      }
      put("]");
      put(around.substr(split));
    });
  }
};

void CardStore::Write::attachment(std::string name, SecretBytes plain) {
  auto put = [plain = std::make_shared<SecretBytes>(std::move(plain)), name](Vault& vault) {
    vault.write(plain->span(), name);
  };
  files.push_back({std::move(name), std::move(put)});
}

void CardStore::mutate(StoreDone done, const std::function<void(StoreDone)>& build) {
  std::shared_ptr<std::exception_ptr> failure;
  if (!done) {
    failure = std::make_shared<std::exception_ptr>();
    done = [failure](std::exception_ptr error) { *failure = std::move(error); };
  }
  try {
    build(done);
  } catch (...) {
    done(std::current_exception());
  }
  if (failure && *failure)
    std::rethrow_exception(*failure);
}

void CardStore::start(std::shared_ptr<Saving> saving, StoreDone done) {
  try {
    writes_.write([saving, &vault = vault_] { saving->run(vault); },
                  [this, saving, done](std::exception_ptr error) {
                    if (saving->committed) {
                      if (saving->adoptItems)
                        saving->document["privateContent"]["items"] = saving->adoptItems();
                      state_ = std::move(saving->document);
                      changeStamp_ = nextChangeStamp();
                      recordTexts_ = std::move(saving->texts);
                      releaseSanitizedText();
                    }
                    const auto after = std::move(saving->after);
                    if (error || !after)
                      return done(error);
                    after(done);
                  });
  } catch (...) {
    done(std::current_exception());
  }
}

void CardStore::adopt(StateDocument document) {
  state_ = std::move(document);
  changeStamp_ = nextChangeStamp();
  recordTexts_.clear();
  releaseSanitizedText();
}

void CardStore::commit(StateDocument next, Write write, StoreDone done) {
  Json* nextContent = nullptr;
  Json* list = nullptr;
  if (next.is_object())
    if (const auto found = next.find("privateContent"); found != next.end() && found->is_object())
      nextContent = &*found;
  if (nextContent)
    if (const auto found = nextContent->find("items");
        found != nextContent->end() && found->is_array())
      list = &*found;
  if (!list) {
    // A document of another shape is written whole, as it is.
    auto saving = std::make_shared<Saving>();
    appendJsonText(saving->frame, next);
    saving->files = std::move(write.files);
    saving->after = std::move(write.after);
    saving->document = std::move(next);
    return start(std::move(saving), std::move(done));
  }
  auto nextItems = std::make_shared<Json>(std::move(*list));
  nextContent->erase("items");
  std::vector<const Json*> records;
  records.reserve(nextItems->size());
  for (const Json& record : *nextItems)
    records.push_back(&record);
  std::vector<RecordText> texts = reusedTexts(*nextItems);
  commitParts(
      std::move(next), records, std::move(texts), [nextItems] { return std::move(*nextItems); },
      std::move(write), std::move(done));
}

std::vector<CardStore::RecordText> CardStore::reusedTexts(const Json& items) const {
  std::vector<RecordText> texts(items.size());
  const Json* stored = storedItemArray();
  if (!stored || recordTexts_.size() != stored->size())
    return texts;
  const auto reuse = [&](std::size_t i, std::size_t from) {
    if (!recordTexts_[from] || !identicalJson((*stored)[from], items[i]))
      return false;
    texts[i] = recordTexts_[from];
    return true;
  };
  // Records usually stay where they were; moved ones are found by id.
  std::unordered_map<std::string_view, std::size_t> byId;
  bool indexed = false;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i < stored->size() && reuse(i, i))
      continue;
    const Json* id = member(items[i], "id");
    if (!id || !id->is_string())
      continue;
    if (!indexed) {
      for (std::size_t j = 0; j < stored->size(); ++j)
        if (const Json* storedId = member((*stored)[j], "id"); storedId && storedId->is_string())
          byId.emplace(storedId->get_ref<const std::string&>(), j);
      indexed = true;
    }
    if (const auto found = byId.find(id->get_ref<const std::string&>()); found != byId.end())
      reuse(i, found->second);
  }
  return texts;
}

std::vector<CardStore::ItemSource> CardStore::unchangedItems() const {
  const Json* stored = storedItemArray();
  std::vector<ItemSource> plan;
  plan.reserve(stored ? stored->size() + 1 : 1);
  for (std::size_t i = 0; stored && i < stored->size(); ++i)
    plan.emplace_back(i);
  return plan;
}

void CardStore::commitItems(std::vector<ItemSource> plan, Write write, StoreDone done,
                            const std::function<void(StateDocument&)>& finish) {
  static const Json none = Json::array();
  const Json* stored = storedItemArray();
  const Json& old = stored ? *stored : none;
  const bool cached = recordTexts_.size() == old.size();
  std::vector<const Json*> records;
  records.reserve(plan.size());
  std::vector<RecordText> texts(plan.size());
  std::vector<bool> kept(old.size(), false);
  for (std::size_t i = 0; i < plan.size(); ++i) {
    if (const std::size_t* index = std::get_if<std::size_t>(&plan[i])) {
      records.push_back(&old.at(*index));
      kept[*index] = true;
      if (cached)
        texts[i] = recordTexts_[*index];
    } else {
      records.push_back(&std::get<CardRecord>(plan[i]));
    }
  }
  // Only a record that leaves can leave its file behind, and only when no record
  // that stays or comes names the file too; most saves let none leave with a file.
  std::set<std::string> leftBehind;
  for (std::size_t i = 0; i < old.size(); ++i)
    if (!kept[i])
      if (std::optional<std::string> fileID = stringMember(old[i], "fileID"))
        leftBehind.insert(*std::move(fileID));
  if (!leftBehind.empty()) {
    std::set<std::string> stillUsed;
    for (const Json* record : records)
      if (const std::optional<std::string> fileID = stringMember(*record, "fileID"))
        stillUsed.insert(canonicalKey(*fileID));
    std::erase_if(leftBehind, [&](const std::string& fileID) {
      return stillUsed.contains(canonicalKey(fileID));
    });
  }
  StateDocument shell = documentAround(leftBehind);
  if (finish)
    finish(shell);
  // The records that go on unchanged move over from the stored list at the
  // adoption; nothing changes that list before then.
  auto placing = std::make_shared<std::vector<ItemSource>>(std::move(plan));
  auto adoptItems = [this, placing, count = old.size()] {
    Json items = Json::array();
    auto& list = items.get_ref<Json::array_t&>();
    list.reserve(placing->size());
    Json* source = storedItemArray() ? &state_["privateContent"]["items"] : nullptr;
    constexpr std::size_t kNotPlaced = static_cast<std::size_t>(-1);
    std::vector<std::size_t> placed(count, kNotPlaced);
    for (ItemSource& entry : *placing) {
      if (const std::size_t* index = std::get_if<std::size_t>(&entry)) {
        // A record listed twice is copied the second time.
        if (placed[*index] != kNotPlaced) {
          Json copy = list[placed[*index]];
          list.push_back(std::move(copy));
        } else {
          placed[*index] = list.size();
          list.push_back(std::move((*source)[*index]));
        }
      } else {
        list.push_back(std::move(std::get<CardRecord>(entry)));
      }
    }
    return items;
  };
  commitParts(std::move(shell), records, std::move(texts), std::move(adoptItems), std::move(write),
              std::move(done));
}

void CardStore::commitParts(StateDocument shell, std::span<const Json* const> records,
                            std::vector<RecordText> texts, std::function<Json()> adoptItems,
                            Write write, StoreDone done) {
  // As deep as the whole document would be: the items are three levels down.
  if (jsonNestedDeeperThan(shell))
    throw Failure("JSON", 4866, "The data is nested too deeply to be written.");

  auto saving = std::make_shared<Saving>();
  // A legacy protected card's content is written afresh for this save only, and
  // wiped after it.
  std::size_t size = 0;
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (!texts[i])
      texts[i] = keptText(*records[i]);
    if (texts[i]) {
      size += texts[i]->stored.size();
    } else {
      saving->legacy.emplace_back();
      appendJsonText(saving->legacy.back(), *records[i], kMaxJsonDepth - 3);
      size += saving->legacy.back().size();
    }
  }

  // The document around its items, split where the items go.
  const Json& content = shell.at("privateContent");
  appendObjectText(saving->frame, shell, "privateContent", [&](std::string& out) {
    appendObjectText(out, content, "items", [&](std::string& out) { saving->split = out.size(); });
  });
  size += saving->frame.size() + 2 + (records.empty() ? 0 : records.size() - 1);

  saving->size = size;
  saving->texts = std::move(texts);
  saving->files = std::move(write.files);
  saving->after = std::move(write.after);
  saving->document = std::move(shell);
  saving->adoptItems = std::move(adoptItems);
  start(std::move(saving), std::move(done));
}

void store_detail::removeQuietly(const Vault& vault, const std::string& name) {
  try {
    vault.fileSystem().unlink(vault.fileURL(name));
  } catch (const std::exception&) {
  }
}

} // namespace zindle
