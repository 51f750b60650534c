#pragma once
// The console application around its delegate: it makes the main window and the menus, keeps
// the window's frame, and routes every way out (the Quit item, closing the main window,
// SIGTERM and SIGINT, the session's end) through the one termination order.
#include <QObject>
#include <functional>
#include <memory>

#include "console/app/OVConsolePieces.h"
#include "console/presenters/MenuPresenter.h"
#include "console/presenters/OVAppDelegate.h"
#include "platform/qt/application.h"
#include "platform/qt/request_channel_watch.h"

namespace velmora::console::views {

class OVAppMenuBar;
class OVMainWindowController;

}  // namespace velmora::console::views

namespace velmora::console::app {

class OVSingleInstance;

class OVApplication : public QObject,
                      public OVAppDelegateView,
                      public velmora::platform::qt::ApplicationDelegate {
 public:
  using Exit = std::function<void(int status)>;
  // Flushes the output and ends the process at once with the status.
  [[noreturn]] static void endProcess(int status);

  // exit ends the process when a launch cannot finish; instance, when given, is listened on.
  explicit OVApplication(OVAppDelegateOptions options, Exit exit = &OVApplication::endProcess,
                         OVSingleInstance* instance = nullptr);
  ~OVApplication() override;

  // The process's run: the launch, the event loop, the end; its exit status.
  int run() { return application_.run(); }
  void launch();
  // Runs the termination order; true when the application is quitting.
  bool terminate() { return application_.terminate(); }
  bool terminating() const { return application_.terminating(); }
  // SIGTERM and SIGINT end the console by the termination order.
  bool installSignalHandlers() { return application_.installSignalHandlers(); }

  OVAppDelegate& delegate() { return *delegate_; }
  views::OVMainWindowController* mainWindow() const { return window_.get(); }
  views::OVAppMenuBar* menuBar() const { return menuBar_; }
  MenuPresenter* menuPresenter() const { return menuPresenter_.get(); }

  // OVAppDelegateView
  void createMainWindow(OVMainWindowPresenter& presenter) override;
  void loadMainWindow(const std::string& frameAutosaveName) override;
  void showMainWindow() override;
  void setLicenceAgreementMenuVisible(bool visible) override;
  void requestTerminate() override { terminate(); }
  [[noreturn]] void exitProcess(int status) override;

  // velmora::platform::qt::ApplicationDelegate
  std::optional<int> applicationDidFinishLaunching() override;
  TerminateReply applicationShouldTerminate() override;
  void applicationWillQuit() override;
  bool applicationShouldEndSession() override;
  void applicationDidReceiveTerminationSignal(int signal) override;

  // The frame text kept in the user defaults: "x y width height"; false when it is not one.
  static bool parseFrame(const std::string& text, int& x, int& y, int& width, int& height);

 private:
  void serveSecondStarts();
  void saveFrame();

  std::unique_ptr<OVAppDelegate> delegate_;
  Exit exit_;
  OVSingleInstance* instance_;
  std::unique_ptr<views::OVMainWindowController> window_;
  std::unique_ptr<MenuPresenter> menuPresenter_;
  views::OVAppMenuBar* menuBar_ = nullptr;
  std::string frameName_;
  // Second starts asking this console to come forward, on the one-instance channel.
  std::unique_ptr<velmora::platform::qt::RequestChannelWatch> instanceWatch_;
  velmora::platform::qt::Application application_{*this};
};

// The console's process, as main runs it: one per user (a second start brings the running one
// forward and ends), then the application on the event loop; the exit status.
int runConsole(int& argc, char** argv);

}  // namespace velmora::console::app
