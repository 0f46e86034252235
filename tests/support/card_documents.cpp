/*
 * Builds the JSON cards and documents that tests store, and turns what they read back into plain
 * values.
 */
#include "support/card_documents.h"

namespace zindle::test {

Json memo(const std::string& id, const std::string& value, Json extra) {
  Json card = {{"id", id}, {"type", "text"}, {"title", "제목 " + id}, {"value", value}};
  // Laid on last, so a key in both takes the value from extra: {"title", "x"} replaces the title
  // built above.
  card.update(extra);
  return card;
}

Json fileCard(const std::string& id, const std::string& fileID, Json extra) {
  Json card = {{"id", id}, {"type", "file"}, {"title", "파일 " + id}, {"value", "a.pdf"}};
  if (!fileID.empty())
    card["fileID"] = fileID;
  card.update(extra);
  return card;
}

Json documentWith(Json items, Json content) {
  // Set after the content came in, so any "items" already in it are replaced.
  content["items"] = std::move(items);
  return {{"privateContent", std::move(content)}};
}

Json savedItems(const StoreHarness& harness) {
  return harness.saved()["privateContent"]["items"];
}

std::vector<std::string> ids(const Json& items) {
  std::vector<std::string> out;
  for (const Json& item : items)
    out.push_back(item.value("id", "?"));
  return out;
}

Bytes plain(const std::optional<SecretBytes>& bytes) {
  return bytes ? Bytes(bytes->span().begin(), bytes->span().end()) : Bytes{};
}

} // namespace zindle::test
