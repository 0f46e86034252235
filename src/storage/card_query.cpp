/*
 * Decides by group when the search holds no words, and otherwise by whether each folded word
 * occurs in the folded title and content; the joined texts are wiped on return.
 */
#include "storage/card_query.h"

#include "base/secret_bytes.h"
#include "base/unicode.h"

#include <algorithm>
#include <string>

namespace zindle {
namespace {

// A string that held revealed content is wiped before its memory is given back.
struct WipedString {
  std::string text;
  ~WipedString() { wipeString(text); }
};

std::string_view textMember(const Json& card, std::string_view key) {
  const Json* value = member(card, key);
  return value && value->is_string() ? std::string_view(value->get_ref<const std::string&>())
                                     : std::string_view();
}

} // namespace

bool CardQuery::matches(const Json& card, std::string_view groupID, std::string_view query,
                        std::optional<std::string_view> revealedValue) {
  const std::string folded = unicode::searchFolded(query);
  const std::vector<std::string_view> tokens = unicode::whiteSpaceSeparated(folded);
  if (tokens.empty())
    return groupID == "all" || textMember(card, "groupID") == groupID;

  const bool isProtected = boolMember(card, "protected");
  // A protected card's own `value` is never used; without a revealed value only the title is
  // searched.
  const std::string_view content =
      isProtected ? revealedValue.value_or(std::string_view()) : textMember(card, "value");
  WipedString searched{std::string(textMember(card, "title"))};
  // The space keeps a word from matching across the seam: title "ab" and content "cd" do not match
  // "bc".
  searched.text += ' ';
  searched.text += content;
  const WipedString foldedText{unicode::searchFolded(searched.text)};
  return std::all_of(tokens.begin(), tokens.end(), [&](std::string_view token) {
    return foldedText.text.find(token) != std::string::npos;
  });
}

} // namespace zindle
