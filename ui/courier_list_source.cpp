#include "ui/courier_list_source.h"

#include "engine/courier_list.h"
#include "engine/relay_client.h"

namespace zentrova {

namespace {

// Reads relay.cfg afresh for every window that loads the list, so an edited
// file counts from the next window on.
class RelayCourierListSource : public CourierListSource {
 public:
  explicit RelayCourierListSource(std::filesystem::path programFolder) : programFolder_(std::move(programFolder)) {}

  bool LoadInto(TextTable& list) override {
    const RelayClient relay(programFolder_);
    std::vector<TextTable::Row> rows;
    for (auto& company : LoadCourierCompanyList(relay)) rows.push_back({std::move(company.code), std::move(company.name)});
    // A table without one company is of no more use than none.
    if (rows.empty()) return false;
    list.AppendRows(std::move(rows));
    return true;
  }

 private:
  std::filesystem::path programFolder_;
};

}  // namespace

std::shared_ptr<CourierListSource> MakeRelayCourierListSource(const std::filesystem::path& programFolder) {
  return std::make_shared<RelayCourierListSource>(programFolder);
}

}  // namespace zentrova
