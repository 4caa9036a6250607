// Where a window's company list comes from when the window is created: the
// courier table of the relay server's host, one (code, name) row per company.
// Windows call it through this interface so tests can pass rows of their own.
#pragma once

#include <filesystem>
#include <memory>

#include "foundation/text_table.h"

namespace zentrova {

class CourierListSource {
 public:
  virtual ~CourierListSource() = default;
  // Appends one row (code, name) per company to `list`, in the table's order.
  // A download that fails leaves the list as it was and gives false; the
  // window then says so in its status bar.
  virtual bool LoadInto(TextTable& list) = 0;
};

// The courier table of the relay named by relay.cfg in `programFolder`.
std::shared_ptr<CourierListSource> MakeRelayCourierListSource(const std::filesystem::path& programFolder);

}  // namespace zentrova
