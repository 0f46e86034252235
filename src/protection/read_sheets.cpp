/*
 * Files sheets under their lease id and drops a list once it is empty, so a missing id means no
 * sheet is open for that lease. Whichever of consume and cancel comes first takes the sheet out,
 * and the other then no longer finds it.
 */
#include "protection/read_sheets.h"

#include <algorithm>

namespace zindle {

void ProtectedSheetRegistry::registerSheet(const std::shared_ptr<Sheet>& sheet,
                                           const std::optional<std::string>& leaseID) {
  if (!leaseID || !sheet)
    return;
  auto& list = sheets_[*leaseID];
  // Registering a sheet twice keeps one entry, so a single consume removes it.
  if (std::find(list.begin(), list.end(), sheet) == list.end())
    list.push_back(sheet);
}

bool ProtectedSheetRegistry::consume(const std::shared_ptr<Sheet>& sheet,
                                     const std::optional<std::string>& leaseID) {
  if (!leaseID)
    return true;
  const auto it = sheets_.find(*leaseID);
  if (it == sheets_.end())
    return false;
  auto& list = it->second;
  const auto found = std::find(list.begin(), list.end(), sheet);
  if (found == list.end())
    return false;
  list.erase(found);
  if (list.empty())
    sheets_.erase(it);
  return true;
}

std::vector<std::shared_ptr<Sheet>> ProtectedSheetRegistry::cancel(const std::string& leaseID) {
  const auto it = sheets_.find(leaseID);
  if (it == sheets_.end())
    return {};
  auto list = std::move(it->second);
  sheets_.erase(it);
  return list;
}

} // namespace zindle
