// One open protected editor: its card, the protected revision and read request
// generation it was opened at, and its edit lease. The presenters add one under
// the editor window's token; the window's close handling removes it.
#pragma once

#include "protection/edit_session.h"

#include <cstdint>
#include <memory>
#include <string>

namespace zindle {

struct ProtectedEditorContext {
  std::string cardID;
  std::string revision;
  std::uint64_t requestGeneration = 0;
  std::shared_ptr<ProtectedEditSession> permission;
};

} // namespace zindle
