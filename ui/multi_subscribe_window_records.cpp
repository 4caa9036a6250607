// The subscription list's records commands: its filters and exports, whose
// menu rows every list window shares.
#include "records/list_kinds.h"
#include "ui/list_records_commands.h"
#include "ui/multi_subscribe_window.h"
#include "ui/run_controller.h"

namespace zentrova {

void MultiSubscribeWindow::ConnectRecordsCommands() {
  listRecords_ = std::make_unique<ListRecordsCommands>(
      program_, ListRecordsSetup{this, ui_.subscriptionList, ui_.statusBar, ui_.listMenu, &SubscriptionListKind(),
                                 [this] { return runs_->RefuseWhenBusy(); }});
}

}  // namespace zentrova
