// Store commands with the payloads the page sends, one after another on a small
// store: [[command, payload], ...]. Whatever each does or refuses, memory and the
// folder must hold the same document afterwards.
#include "base/base64.h"
#include "base/crypto.h"
#include "fuzz_input.h"
#include "storage/card_store.h"
#include "support/store_harness.h"

#include <cstdio>
#include <cstdlib>

using namespace zindle;

namespace {

// One key for the whole process, so a card protected by one command can be read, unprotected or
// deleted by a later one.
const SecretBytes& protectionKey() {
  static const SecretBytes key(std::vector<std::uint8_t>(32, 0x42));
  return key;
}

// Elements that are not strings are dropped, and anything but an array gives an empty list:
// ["memo", 3, "file"] becomes memo and file.
std::vector<std::string> strings(const Json& value) {
  std::vector<std::string> out;
  if (value.is_array()) {
    for (const Json& element : value) {
      if (element.is_string())
        out.push_back(element.get<std::string>());
    }
  }
  return out;
}

// Text that does not decode gives the same result as no text, so a command with a broken
// attachment runs as if it had none.
std::optional<Bytes> bytesOf(const Json& value) {
  if (!value.is_string())
    return std::nullopt;
  return base64Decode(value.get_ref<const std::string&>());
}

// Reads the shared fields first, then picks the command; an unknown name does nothing. The object
// checks matter because value() throws the JSON library's own exception on other types, which the
// caller's catch of Failure would let through.
void run(CardStore& store, const std::string& command, const Json& payload) {
  const std::string id = payload.is_object() ? stringMember(payload, "id").value_or("") : "";
  const auto attachment =
      payload.is_object() ? bytesOf(payload.value("attachment", Json())) : std::nullopt;
  // Only a view: attachment owns the bytes and must outlive the call that uses them.
  std::optional<CardStore::ByteSpan> bytes;
  if (attachment)
    bytes = CardStore::ByteSpan(*attachment);
  if (command == "upsert")
    store.upsertUnprotected(payload, bytes ? std::optional(SecretBytes(*bytes)) : std::nullopt);
  else if (command == "protect")
    store.protectedCards().protectCard(payload, bytes, protectionKey());
  else if (command == "unprotect")
    store.protectedCards().unprotectCard(id, protectionKey());
  else if (command == "read")
    (void)store.protectedCards().readProtected(id, protectionKey());
  else if (command == "groups")
    store.manageGroups(payload);
  else if (command == "preferences")
    store.savePreferences(payload);
  else if (command == "reorder")
    store.reorder(strings(payload));
  else if (command == "delete")
    store.deleteCards(strings(payload), &protectionKey());
  else if (command == "pin")
    store.setPinned(id, boolMember(payload, "pinned"));
  else if (command == "attachment")
    (void)store.readAttachment(id);
  else if (command == "bookmark" && attachment)
    store.setSourceBookmark(id, *attachment, &protectionKey());
  else if (command == "migrate")
    store.protectedCards().migrateProtected(protectionKey());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Json commands;
  try {
    // Growing lets a seed nest a payload: the byte FE followed by 3:[["groups",@]] is parsed as
    // [["groups",[[[]]]]].
    commands = parseJson(fuzz::grownInput(fuzz::textOf(data, size)));
  } catch (const Failure&) {
    return 0;
  }
  if (!commands.is_array())
    return 0;

  test::StoreHarness harness;
  // Added first, because the file card below must carry the returned id to have an attachment to
  // read.
  const std::string fileID = harness.addAttachment("%PDF-1.4");
  CardStore* store = &harness.open(
      {{"privateContent",
        {{"items",
          {{{"id", "memo"}, {"type", "text"}, {"title", "메모"}, {"value", "내용"}},
           {{"id", "file"},
            {"type", "file"},
            {"title", "파일"},
            {"value", "a.pdf"},
            {"fileID", fileID}}}},
         {"cardGroups", {{{"id", "6F1D3C2B-0A9E-4B8D-8C7B-6A5F4E3D2C1B"}, {"name", "일"}}}}}}});
  // A malformed entry is skipped, and the commands after it still run on the same store.
  for (const Json& command : commands) {
    if (!command.is_array() || command.size() != 2 || !command[0].is_string())
      continue;
    // A refusal is a normal outcome, but the comparison below still follows, so a command that
    // fails after changing only memory or only the folder is caught.
    try {
      run(*store, command[0].get<std::string>(), command[1]);
    } catch (const Failure&) {
    }
    // Compared after each command, so the report names the first one that made the two differ.
    const std::string memory = toJsonText(store->state());
    const std::string folder = toJsonText(harness.saved());
    if (memory != folder) {
      std::fprintf(stderr, "after %s, memory holds %s\nand the folder %s\n",
                   toJsonText(command).c_str(), memory.c_str(), folder.c_str());
      std::abort();
    }
    (void)store->sanitizedStateText();
  }
  return 0;
}
