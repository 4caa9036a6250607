#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QPointer>
#include <QTimer>

#include "ui/controls/window.h"

namespace zentrova {
namespace {

// A window that records what the load did, in order.
class ProbeWindow : public Window {
 public:
  explicit ProbeWindow(std::vector<std::string>* log) : log_(log) { resize(200, 100); }
  bool visibleDuringCreated = true;
  QPoint placeDuringCreated;

 protected:
  void Created() override {
    log_->push_back("created");
    visibleDuringCreated = isVisible();
    placeDuringCreated = pos();
  }
  void PositionChanged() override { log_->push_back("moved"); }

 private:
  std::vector<std::string>* log_;
};

class WindowSlotTest : public ::testing::Test {
 protected:
  WindowSlotTest()
      : slot([this] {
          ++built;
          return std::make_unique<ProbeWindow>(&log);
        }) {}
  ProbeWindow* Probe() const { return static_cast<ProbeWindow*>(slot.Get()); }

  std::vector<std::string> log;
  int built = 0;
  WindowSlot slot;
};

TEST_F(WindowSlotTest, CreatedRunsInsideTheLoadBeforeShowing) {
  EXPECT_FALSE(slot.IsLoaded());
  Window* window = slot.Load();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(built, 1);
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[0], "created");
  EXPECT_EQ(log[1], "moved");  // the position-changed event follows the created event
  EXPECT_FALSE(Probe()->visibleDuringCreated);
  EXPECT_TRUE(window->isVisible());
}

TEST_F(WindowSlotTest, SecondLoadRestoresInsteadOfBuildingAnother) {
  Window* first = slot.Load();
  first->showMinimized();
  ASSERT_TRUE(first->isMinimized());
  Window* second = slot.Load();
  EXPECT_EQ(second, first);
  EXPECT_EQ(built, 1);
  EXPECT_FALSE(second->isMinimized());
  EXPECT_TRUE(second->isVisible());
}

TEST_F(WindowSlotTest, PlaceAndVisibilitySetBeforeTheLoadApplyAtTheLoad) {
  slot.SetPlace(30, 40);
  slot.SetVisible(false);
  EXPECT_EQ(built, 0);  // setting them loads nothing
  Window* window = slot.Load();
  EXPECT_EQ(Probe()->placeDuringCreated, QPoint(30, 40));
  EXPECT_EQ(window->pos(), QPoint(30, 40));
  EXPECT_FALSE(window->isVisible());
  slot.SetPlace(70, 80);  // once loaded, at once
  EXPECT_EQ(window->pos(), QPoint(70, 80));
  slot.SetVisible(true);
  EXPECT_TRUE(window->isVisible());
}

TEST_F(WindowSlotTest, ClosingUnloadsAndTheNextLoadBuildsAgain) {
  slot.Load()->close();
  EXPECT_FALSE(slot.IsLoaded());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  slot.Load();
  EXPECT_EQ(built, 2);
}

TEST_F(WindowSlotTest, SideWindowRefusesToClose) {
  Window* window = slot.Load();
  window->SetRefuseClose(true);
  EXPECT_FALSE(window->close());
  EXPECT_TRUE(slot.IsLoaded());
  EXPECT_TRUE(window->isVisible());
  slot.Unload();  // the program itself can still unload it
  EXPECT_FALSE(slot.IsLoaded());
}

// A modal load spins no loop of its own: it returns the window at once,
// modal; closing it unloads it.
TEST_F(WindowSlotTest, ModalLoadShowsTheWindowModalUntilItCloses) {
  Window* window = slot.Load(WindowSlot::Mode::Modal);
  ASSERT_TRUE(slot.IsLoaded());
  EXPECT_EQ(window, slot.Get());
  EXPECT_TRUE(slot.Get()->isModal());
  EXPECT_EQ(QApplication::activeModalWidget(), window);
  slot.Get()->close();
  EXPECT_FALSE(slot.IsLoaded());
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_EQ(built, 1);
}

// The commands open their modal windows from a slot of their own that goes
// at once: the window stays until the user closes it, then deletes itself.
TEST_F(WindowSlotTest, ModalWindowOutlivesItsSlot) {
  QPointer<Window> window;
  {
    WindowSlot local([this] { return std::make_unique<ProbeWindow>(&log); });
    window = local.Load(WindowSlot::Mode::Modal);
  }
  ASSERT_TRUE(window);
  EXPECT_TRUE(window->isVisible());
  window->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(window);
}

}  // namespace
}  // namespace zentrova
