#pragma once
// The services through which presenters reach the screen without knowing the toolkit: alerts, file
// panels, modal sessions, timers and URL opening. The applications install the Qt implementations
// (platform/qt); presenter tests install the recording fakes of platform/testing.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/url_launcher.h"

namespace velmora::platform {

enum class AlertStyle { Warning = 0, Informational = 1, Critical = 2 };

// The answer of an alert: the first button gives 1000, the second 1001, and so on.
constexpr int kAlertFirstButtonReturn = 1000;

class AlertService {
 public:
  virtual ~AlertService() = default;
  // Runs a modal alert with the buttons in the given order and answers kAlertFirstButtonReturn + the
  // pressed button's index. The texts are shown as plain text. Buttons run from the affirmative
  // answer to No or Cancel: with two or more, Escape (and closing the alert) answers the last one.
  // Return answers `defaultButton`; a question that discards work makes the keeping answer default.
  virtual int showAlert(const std::string& message, const std::vector<std::string>& buttonTitles,
                        AlertStyle style, const std::string& informativeText = {}, int defaultButton = 0) = 0;
};

class FilePanelService {
 public:
  virtual ~FilePanelService() = default;
  // Open and save panels restricted to files ending in ".<extension>"; nullopt when cancelled.
  virtual std::optional<std::string> chooseFileToOpen(const std::string& extension) = 0;
  virtual std::optional<std::string> chooseFileToSave(const std::string& extension,
                                                      const std::string& suggestedName) = 0;
};

class ModalSessionService {
 public:
  virtual ~ModalSessionService() = default;
  // Keeps the user interface alive (events processed, other windows blocked) and asks
  // `keepRunning` every `interval` until it answers false: the modal session behind a progress
  // window while communication ends.
  virtual void runWhile(const std::function<bool()>& keepRunning, std::chrono::milliseconds interval) = 0;
};

class TimerHandle {
 public:
  virtual ~TimerHandle() = default;
  virtual void invalidate() = 0;
};

class TimerService {
 public:
  virtual ~TimerService() = default;
  // Calls `fire` on the main thread after `interval`, again every interval when `repeats`, until
  // the handle is invalidated or released.
  virtual std::unique_ptr<TimerHandle> schedule(std::chrono::milliseconds interval, bool repeats,
                                                std::function<void()> fire) = 0;
};

struct UiServices {
  AlertService* alerts = nullptr;
  FilePanelService* filePanels = nullptr;
  ModalSessionService* modalSessions = nullptr;
  TimerService* timers = nullptr;
  UrlLauncher* urls = nullptr;
};

// The process's services; installed once at start-up (or by a test) before any presenter runs.
void setUiServices(const UiServices& services);
const UiServices& uiServices();

}  // namespace velmora::platform
