// ProtectedSheetRegistry holds the sheets opened on behalf of each read lease, so
// that revoking the lease ends them and a late answer can tell it was ended.
// Main thread only.
#pragma once

#include "platform/sheets.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zindle {

class ProtectedSheetRegistry {
public:
  void registerSheet(const std::shared_ptr<Sheet>& sheet,
                     const std::optional<std::string>& leaseID);
  // Whether the sheet's answer may be acted on: true without a lease; false once
  // the lease's sheets were cancelled.
  bool consume(const std::shared_ptr<Sheet>& sheet, const std::optional<std::string>& leaseID);
  // Takes the lease's sheets out; the caller ends each with the cancel response.
  std::vector<std::shared_ptr<Sheet>> cancel(const std::string& leaseID);

  const std::map<std::string, std::vector<std::shared_ptr<Sheet>>>& sheets() const {
    return sheets_;
  }

private:
  std::map<std::string, std::vector<std::shared_ptr<Sheet>>> sheets_;
};

} // namespace zindle
