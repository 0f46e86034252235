// RetiredFiles removes, after the save, the files that a saved document no longer
// needs. The lists of them (`retiredAttachmentIDs`, `retiredProtectedBackupRefs`)
// live in the saved document itself, so a removal that fails, or never runs
// because the process ended, is retried by a later pass; while anything is left,
// the store's `cleanupWarning` says so. Owned by its CardStore and reached as
// `cards.retiredFiles()`. Main thread only.
#pragma once

namespace zindle {

class CardStore;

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
  // the document cannot be read, what is named is unknown and nothing is touched. Never fails.
  void sweepLeftovers();

  // Whether a retired list holds entries still to be removed.
  bool hasPendingCleanup() const;

private:
  // The store's mutations, and the protected ones, run a pass after their save.
  friend class CardStore;
  friend class ProtectedCards;

  void retryRetiredAttachments();
  void retryRetiredProtectedBackups();
  // Whether every list of the document, and every name in them, reads as what it holds.
  bool namesReadable() const;

  CardStore& store_;
};

} // namespace zindle
