// Deferred removal of files that a saved document no longer needs. The lists live
// in the saved document itself, so a removal that fails, or never runs because
// the process ended, is retried by a later pass.
#include "storage/retired_files.h"

#include "base/unicode.h"
#include "base/uuid.h"
#include "storage/card_store.h"
#include "storage/card_store_internal.h"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>

namespace zindle {
namespace {

using namespace store_detail;

constexpr const char* kAttachmentWarning =
    "카드는 저장됐지만 이전 암호화 첨부파일 정리가 남아 있어요. "
    "앱을 다시 열고 보호 카드를 열면 재시도해요.";
constexpr const char* kBackupWarning = "변경 사항은 저장됐지만 이전 암호화 복구 기록 정리가 남아 "
                                       "있어요. 앱을 다시 열고 보호 카드를 열면 재시도해요.";

// Two outcomes are enough: Pass::remove turns failed into Fate::stays and leaves the fate alone
// otherwise.
enum class Removal { removed, failed };

// Removes `<entry><suffix>` from the storage folder; a file that is already gone
// counts as removed.
Removal removeStored(const Vault& vault, const std::string& entry, std::string_view suffix) {
  // The entry comes from the saved document and becomes part of a path to delete, so its form is
  // checked before the path is built. An entry that is not a UUID counts as failed: it stays
  // listed and keeps the warning up.
  if (!isUuid(entry))
    return Removal::failed;
  try {
    // fileURL throws when the name belongs to a link, a folder or anything else that is not a
    // regular file. The catch below turns that into a failed removal, because one bad entry must
    // not stop the rest of the pass.
    const std::string path = vault.fileURL(entry + std::string(suffix));
    if (vault.fileSystem().unlink(path) == 0 || errno == ENOENT)
      return Removal::removed;
  } catch (const std::exception&) {
  }
  return Removal::failed;
}

// `state` with the list under `key` cut down to `staying`, and gone once empty.
StateDocument withRetiredList(StateDocument state, const char* key,
                              const std::vector<std::string>& staying) {
  // An absent key and an empty list mean the same to the readers here, so the saved document
  // carries a list only while something is left on it.
  if (staying.empty())
    state.erase(key);
  else
    state[key] = staying;
  return state;
}

// Absence passes, since a record need not name a file. Only a value of another type fails, because
// the name it stands for would be lost.
bool isTextOrAbsent(const Json& object, std::string_view key) {
  const Json* value = member(object, key);
  return !value || value->is_string();
}

bool isTextListOrAbsent(const Json& object, std::string_view key) {
  return !member(object, key) || stringArrayMember(object, key);
}

bool isObjectListOrAbsent(const Json& object, std::string_view key) {
  const Json* value = member(object, key);
  return !value || isArrayOfObjects(*value);
}

// The UUID that `name` carries between `prefix` and `suffix`, or nothing.
std::optional<std::string> uuidIn(std::string_view name, std::string_view prefix,
                                  std::string_view suffix) {
  // The length test catches a prefix and suffix that overlap. For "aba" with prefix "ab" and
  // suffix "ba" both ends match, but 3 - 2 - 2 would wrap around and substr would hand back "a".
  if (!name.starts_with(prefix) || !name.ends_with(suffix) ||
      name.size() < prefix.size() + suffix.size())
    return std::nullopt;
  std::string id(name.substr(prefix.size(), name.size() - prefix.size() - suffix.size()));
  if (!isUuid(id))
    return std::nullopt;
  return id;
}

// `state`'s list under `key` with `added` joined in, sorted and without repeats.
void addToRetiredList(StateDocument& state, const char* key, const std::set<std::string>& added) {
  // A set merges the two lists: B and C joined to a present A and B give A, B, C. A present value
  // that is not a list of strings contributes nothing and is replaced.
  std::set<std::string> joined = added;
  if (std::optional<std::vector<std::string>> present = stringArrayMember(state, key))
    joined.insert(present->begin(), present->end());
  state[key] = joined;
}

} // namespace

// Computed from the document at each call, so there is no flag to keep in step with the lists. A
// list that does not read as strings counts as nothing pending.
bool RetiredFiles::hasPendingCleanup() const {
  for (const char* key : {"retiredAttachmentIDs", "retiredProtectedBackupRefs"})
    if (std::optional<std::vector<std::string>> list = stringArrayMember(store_.state_, key);
        list && !list->empty())
      return true;
  return false;
}

// One false answer stops the whole sweep. A name that cannot be read may belong to a file still in
// use, which the sweep would otherwise list as a leftover.
bool RetiredFiles::namesReadable() const {
  const Json* content = member(store_.state_, "privateContent");
  if (!store_.state_.is_object() || (content && !content->is_object()))
    return false;
  if (!isObjectListOrAbsent(store_.content(), "items") ||
      !isObjectListOrAbsent(store_.content(), "cardGroups"))
    return false;
  for (const Json& record : store_.items())
    if (!isTextOrAbsent(record, "fileID") || !isTextOrAbsent(record, "protectedRef"))
      return false;
  return isTextListOrAbsent(store_.state_, "retiredAttachmentIDs") &&
         isTextListOrAbsent(store_.state_, "retiredProtectedBackupRefs") &&
         isTextOrAbsent(store_.state_, "protectedBackupRef");
}

void RetiredFiles::sweepLeftovers(StoreDone done) {
  // Each way out of the sweep goes through this, which also allows for an empty `done`. It passes
  // null even after a failure, as the sweep is retried at the next start anyway.
  const auto finish = [done = std::move(done)] {
    if (done)
      done(nullptr);
  };
  if (!namesReadable())
    return finish();

  // The names are copied out here on the main thread, so the storage queue never reads the live
  // document. The disk part fills in the strays and the landing reads them afterwards; that order
  // is why no lock is needed.
  auto named = std::make_shared<Names>();
  for (const Json& record : store_.items()) {
    if (std::optional<std::string> fileID = stringMember(record, "fileID"))
      named->attachments.insert(std::move(*fileID));
    if (std::optional<std::string> reference = stringMember(record, "protectedRef"))
      named->envelopes.insert(std::move(*reference));
  }
  // Files already listed count as named. Otherwise a file still waiting for its removal would be
  // found again at each start and cause a needless save.
  if (std::optional<std::vector<std::string>> listed =
          stringArrayMember(store_.state_, "retiredAttachmentIDs"))
    named->attachments.insert(listed->begin(), listed->end());
  if (std::optional<std::vector<std::string>> listed =
          stringArrayMember(store_.state_, "retiredProtectedBackupRefs"))
    named->envelopes.insert(listed->begin(), listed->end());
  // The document itself holds this reference, not a card, so the loop over the cards would miss it
  // and its envelope would look like a leftover.
  if (std::optional<std::string> backup = stringMember(store_.state_, "protectedBackupRef"))
    named->envelopes.insert(std::move(*backup));

  // write throws when another write is in flight. The sweep is then given up for this run, but
  // `done` must still be told.
  try {
    store_.writes_.write(
        [named, &vault = store_.vault_] { named->findStrays(vault); },
        [this, named, finish](std::exception_ptr) {
          // What the disk part threw is ignored. The sets of names were complete before it ran, so
          // strays found before a throw are still strays and worth listing.
          if (named->strayAttachments.empty() && named->strayEnvelopes.empty())
            return finish();
          // The copy is taken in the landing, not before the write, so it starts from the document
          // as it stands now. By this time the write has ended, and commit is free to start
          // another.
          StateDocument next = store_.state_;
          if (!named->strayAttachments.empty())
            addToRetiredList(next, "retiredAttachmentIDs", named->strayAttachments);
          if (!named->strayEnvelopes.empty())
            addToRetiredList(next, "retiredProtectedBackupRefs", named->strayEnvelopes);
          // The cleanup removes them at its next pass, as it does everything it
          // lists; after a failed save the next start finds them again.
          try {
            store_.commit(std::move(next), {}, [finish](std::exception_ptr) { finish(); });
          } catch (const std::exception&) {
            finish();
          }
        });
  } catch (const std::exception&) {
    finish();
  }
}

// Runs on the storage queue and touches only its own sets and the folder. It looks at the folder's
// direct entries and does not descend.
void RetiredFiles::Names::findStrays(const Vault& vault) {
  FileSystem& fs = vault.fileSystem();
  const std::filesystem::path& folder = vault.directory();
  struct stat info {};
  // Without state.vault the document is not known to be empty: it may be lost.
  if (fs.lstat(folder / "state.vault", &info) != 0)
    return;
  std::vector<std::string> names;
  if (fs.listDirectory(folder, names) != 0)
    return;
  for (const std::string& name : names) {
    const std::string path = folder / name;
    // lstat does not follow links, so a link or a folder with a matching name is skipped, as is an
    // entry that vanished after the listing.
    if (fs.lstat(path, &info) != 0 || !S_ISREG(info.st_mode))
      continue;
    if (uuidIn(name, ".write-", "")) {
      // A write in progress is renamed into place or removed by its writer; one
      // that is still here lost its process.
      fs.unlink(path);
    } else if (std::optional<std::string> id = uuidIn(name, "", ".file")) {
      // Attachments and envelopes are only noted here, never unlinked. The removal waits until the
      // saved document lists them, so an interrupted one can be picked up again.
      if (!attachments.contains(*id))
        strayAttachments.insert(std::move(*id));
    } else if (std::optional<std::string> reference = uuidIn(name, "", ".protected")) {
      if (!envelopes.contains(*reference))
        strayEnvelopes.insert(std::move(*reference));
    }
  }
}

void RetiredFiles::retryRetiredAttachments(StoreDone done) {
  // Cleared first, so that the warning speaks of this pass and not an earlier one. finishPass sets
  // it again if anything stays.
  store_.cleanupWarning_.reset();
  auto pass = std::make_shared<Pass>();
  // Both lists are copied into the pass, and each fate is stored at the index of its entry. The
  // lists must not be reordered or shortened until finishPass has paired them up again.
  pass->attachments = stringArrayMember(store_.state_, "retiredAttachmentIDs");
  pass->envelopes = stringArrayMember(store_.state_, "retiredProtectedBackupRefs");
  if ((!pass->attachments || pass->attachments->empty()) &&
      (!pass->envelopes || pass->envelopes->empty()))
    return done(nullptr);

  // A card list that cannot be read may still name any of these files.
  const Json* rawItems = member(store_.content(), "items");
  // A document without items has no cards and counts as readable; only a present value of the
  // wrong shape blocks removal.
  const bool itemsReadable = !rawItems || isArrayOfObjects(*rawItems);
  if (pass->attachments) {
    const std::set<std::string> used = textValues(store_.items(), "fileID");
    // With A and B listed and a card using A, A is dropped from the list and its file kept, while
    // B is removed. If the items cannot be read, both stay.
    for (const std::string& id : *pass->attachments)
      pass->attachmentFates.push_back(!itemsReadable                    ? Fate::stays
                                      : used.contains(canonicalKey(id)) ? Fate::dropped
                                                                        : Fate::removed);
  }
  if (pass->envelopes) {
    const std::set<std::string> used = textValues(store_.items(), "protectedRef");
    const std::optional<std::string> backup = stringMember(store_.state_, "protectedBackupRef");
    for (const std::string& ref : *pass->envelopes) {
      // An envelope in use keeps its entry, unlike an attachment in use, which loses it. A later
      // pass can then remove the envelope once neither a card nor the backup reference names it.
      const bool inUse = !itemsReadable || used.contains(canonicalKey(ref)) ||
                         (backup && unicode::canonicallyEqual(*backup, ref));
      pass->envelopeFates.push_back(inUse ? Fate::stays : Fate::removed);
    }
  }
  // Only removals go to the storage queue.
  if (!pass->removes())
    return finishPass(*pass, done);
  try {
    // The disk part changes fates in the shared pass and the landing reads them once it is over.
    // The landing runs finishPass even if the disk part threw.
    store_.writes_.write([pass, &vault = store_.vault_] { pass->remove(vault); },
                         [this, pass, done](std::exception_ptr) { finishPass(*pass, done); });
  } catch (const std::exception&) {
    // The write was refused before anything was removed, so the lists are still right and a later
    // pass finds the same work.
    done(nullptr);
  }
}

bool RetiredFiles::Pass::removes() const {
  return std::ranges::count(attachmentFates, Fate::removed) > 0 ||
         std::ranges::count(envelopeFates, Fate::removed) > 0;
}

void RetiredFiles::Pass::remove(const Vault& vault) {
  const auto removeAll = [&](const std::optional<std::vector<std::string>>& listed,
                             std::vector<Fate>& fates, std::string_view suffix) {
    // An absent list has no fates, so the test of `listed` must come before any indexing. The only
    // change made is from removed to stays, which keeps both vectors the same length.
    for (std::size_t i = 0; listed && i < listed->size(); ++i)
      if (fates[i] == Fate::removed && removeStored(vault, (*listed)[i], suffix) == Removal::failed)
        fates[i] = Fate::stays;
  };
  removeAll(attachments, attachmentFates, ".file");
  removeAll(envelopes, envelopeFates, ".protected");
}

void RetiredFiles::finishPass(const Pass& pass, const StoreDone& done) {
  // The lists are rewritten from the pass's copy, not merged with the current ones. This relies on
  // no other change to them landing between that copy and this point.
  StateDocument next = store_.state_;
  bool changed = false;
  const auto shorten = [&](const std::optional<std::vector<std::string>>& listed,
                           const std::vector<Fate>& fates, const char* key, const char* warning) {
    if (!listed || listed->empty())
      return;
    std::vector<std::string> staying;
    for (std::size_t i = 0; i < listed->size(); ++i)
      if (fates[i] == Fate::stays)
        staying.push_back((*listed)[i]);
    // Order is kept, so the two differ only when an entry has gone. From A dropped, B removed and
    // C staying, the list becomes C; if all three stay, nothing is saved.
    if (staying != *listed) {
      next = withRetiredList(std::move(next), key, staying);
      changed = true;
    }
    if (!staying.empty())
      store_.cleanupWarning_ =
          store_.cleanupWarning_ ? *store_.cleanupWarning_ + " " + warning : std::string(warning);
  };
  // Attachments go first, so their warning leads when both lists keep entries and the texts are
  // joined by a space.
  shorten(pass.attachments, pass.attachmentFates, "retiredAttachmentIDs", kAttachmentWarning);
  shorten(pass.envelopes, pass.envelopeFates, "retiredProtectedBackupRefs", kBackupWarning);
  // Without this, a pass whose every removal failed would save an identical document again.
  if (!changed)
    return done(nullptr);
  // Removed files stay removed; after a failed save the next pass drops their entries.
  try {
    store_.commit(std::move(next), {}, [done](std::exception_ptr) { done(nullptr); });
  } catch (const std::exception&) {
    done(nullptr);
  }
}

} // namespace zindle
