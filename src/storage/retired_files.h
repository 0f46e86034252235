// RetiredFiles removes, after the save, the files that a saved document no longer
// needs. The lists of them (`retiredAttachmentIDs`, `retiredProtectedBackupRefs`)
// live in the saved document itself, so a removal that fails, or never runs
// because the process ended, is retried by a later pass; while anything is left,
// the store's `cleanupWarning` says so. Its removals and saves are the store's
// writes, off the main thread where the store writes there. Owned by its CardStore
// and reached as `cards.retiredFiles()`. Main thread only.
#pragma once

#include "storage/store_writes.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace zindle {

class CardStore;
class Vault;

class RetiredFiles {
public:
  explicit RetiredFiles(CardStore& store) : store_(store) {}
  // Bound to the store that owns it, which is therefore neither copied nor moved.
  RetiredFiles(const RetiredFiles&) = delete;

  // Puts on the retired lists, for the next pass of the deferred cleanup, every
  // `<UUID>.file` and `<UUID>.protected` of the folder that no card, pending
  // migration backup or retired list names, and removes `.write-<UUID>`
  // temporaries: what a process that ended in the middle of a save leaves behind. Only for the
  // start, before anything else writes to the folder. While state.vault is missing or any list of
  // the document cannot be read, what is named is unknown and nothing is touched. Never fails;
  // `done` hears when it is over.
  void sweepLeftovers(StoreDone done = nullptr);

  // Whether a retired list holds entries still to be removed.
  bool hasPendingCleanup() const;

private:
  // The store's mutations, and the protected ones, run a pass after their save.
  friend class CardStore;
  friend class ProtectedCards;

  // A pass over both retired lists, after a save, from work that holds the store.
  // Never fails: what it cannot remove stays listed and sets `cleanupWarning`.
  void retryRetiredAttachments(StoreDone done);
  // Whether every list of the document, and every name in them, reads as what it holds.
  bool namesReadable() const;

  // What the document names, and the files of the folder it does not (found on the
  // storage queue).
  struct Names {
    std::set<std::string> attachments, envelopes;
    std::set<std::string> strayAttachments, strayEnvelopes;
    void findStrays(const Vault& vault);
  };
  // One pass: each entry of the lists stays, is dropped (a card uses its file), or
  // is removed, and stays after all when the removal fails.
  enum class Fate { stays, dropped, removed };
  struct Pass {
    std::optional<std::vector<std::string>> attachments, envelopes;
    std::vector<Fate> attachmentFates, envelopeFates;
    bool removes() const;
    void remove(const Vault& vault);
  };
  void finishPass(const Pass& pass, const StoreDone& done);

  CardStore& store_;
};

} // namespace zindle
