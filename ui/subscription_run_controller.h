// The multi-thread subscription window's run: the commands "订阅", "导入订阅"
// and "重新订阅", the run itself (engine/subscription_run.h) over the
// subscription list, the inputs its workers read afresh (the company boxes and
// the search list's selection, published on every change), and the window
// side of its run view (status-bar parts, progress bar, the six disabled
// inputs, the caption clock). The run goes on while the window is hidden.
#pragma once

#include <QObject>
#include <memory>
#include <string>

#include "engine/relay_client.h"
#include "engine/subscription_run.h"
#include "ui/run_window_view.h"

namespace zentrova {

class MultiSubscribeWindow;
struct ProgramContext;

class SubscriptionRunController : public QObject {
  Q_OBJECT
 public:
  SubscriptionRunController(ProgramContext& program, MultiSubscribeWindow& window);
  ~SubscriptionRunController() override;  // stops a run that is going and waits for it

  SubscriptionRun& Run() { return *run_; }
  const SubscriptionInputsStore& Inputs() const { return inputs_; }
  // True while a subscription run is going; run-starting commands and row
  // deletes are then refused with kSubscriptionRunBusyText in a message box
  // and status-bar part 3.
  bool Busy() const { return run_->Running(); }
  // Shows the refusal when busy; returns Busy().
  bool RefuseWhenBusy();

  // The commands (UI thread).
  void SubscribeButton_Clicked();
  void ImportMenu_Selected();
  void ResubscribeMenu_Selected();
  void ElapsedTimer_Tick();
  // The caption clock: the run's elapsed time in whole seconds (UI thread).
  void ShowElapsedCaption(int32_t elapsedMs);

 private:
  bool CourierChosen();
  void StartRun();
  // Publishes the company boxes / the search list's selected name to the inputs.
  void PublishCourier();
  void PublishSearchListName();
  void ApplyRunView(const RunViewChanges& changes);

  ProgramContext& program_;
  MultiSubscribeWindow& window_;
  std::shared_ptr<TextTable> list_;
  RelayClient relay_;
  std::shared_ptr<const Clock> clock_;  // kept for the run; the system clock when empty
  SubscriptionInputsStore inputs_;
  CoalescedRunView view_;
  std::unique_ptr<SubscriptionRun> run_;  // last: ends before what it uses
};

}  // namespace zentrova
