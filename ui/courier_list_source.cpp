#include "ui/courier_list_source.h"

namespace zentrova {

namespace {

// The engine's courier download is not in the build yet; until it is, the
// list stays empty, exactly as after a download that failed.
class PendingCourierDownload : public CourierListSource {
 public:
  void LoadInto(TextTable&) override {}
};

}  // namespace

std::shared_ptr<CourierListSource> MakeRelayCourierListSource(const std::filesystem::path&) {
  return std::make_shared<PendingCourierDownload>();
}

}  // namespace zentrova
