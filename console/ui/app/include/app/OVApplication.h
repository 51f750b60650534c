#pragma once
// The console application around its delegate: it makes the main window and the menus, keeps
// the window's frame, and routes every way out (the Quit item, closing the main window,
// SIGTERM and SIGINT, the session's end) through the one termination order.
#include <QObject>
#include <functional>
#include <memory>

#include "app/OVConsolePieces.h"
#include "presenters/MenuPresenter.h"
#include "presenters/OVAppDelegate.h"

class OVAppMenuBar;
class OVMainWindowController;
class QSessionManager;
class QSocketNotifier;
class QTimer;

namespace velmora::consoleapp {

class OVSingleInstance;

class OVApplication : public QObject, public OVAppDelegateView {
 public:
  using Exit = std::function<void(int status)>;

  // exit ends the process (tests put in one that throws); instance, when given, is listened on.
  OVApplication(OVAppDelegateOptions options, Exit exit, OVSingleInstance* instance = nullptr);
  ~OVApplication() override;

  void launch();
  // Runs the termination order; true when the application is quitting.
  bool terminate();
  bool terminating() const { return terminating_; }
  // SIGTERM and SIGINT reach the main loop through a pipe and end the console by terminate().
  bool installSignalHandlers();

  OVAppDelegate& delegate() { return *delegate_; }
  OVMainWindowController* mainWindow() const { return window_.get(); }
  OVAppMenuBar* menuBar() const { return menuBar_; }
  MenuPresenter* menuPresenter() const { return menuPresenter_.get(); }

  // OVAppDelegateView
  void createMainWindow(OVMainWindowPresenter& presenter) override;
  void loadMainWindow(const std::string& frameAutosaveName) override;
  void showMainWindow() override;
  void setLicenceAgreementMenuVisible(bool visible) override;
  void requestTerminate() override { terminate(); }
  [[noreturn]] void exitProcess(int status) override;

  // The frame text kept in the user defaults: "x y width height"; false when it is not one.
  static bool parseFrame(const std::string& text, int& x, int& y, int& width, int& height);

 private:
  void commitData(QSessionManager& manager);
  void serveSecondStarts();
  void saveFrame();

  std::unique_ptr<OVAppDelegate> delegate_;
  Exit exit_;
  OVSingleInstance* instance_;
  std::unique_ptr<OVMainWindowController> window_;
  std::unique_ptr<MenuPresenter> menuPresenter_;
  OVAppMenuBar* menuBar_ = nullptr;
  std::string frameName_;
  QSocketNotifier* instanceNotifier_ = nullptr;
  QTimer* instancePoll_ = nullptr;
  QSocketNotifier* signalNotifier_ = nullptr;
  bool terminating_ = false;
  bool inTermination_ = false;
};

}  // namespace velmora::consoleapp
