#pragma once
// The media selection's delegate: passes each report unchanged to the runner's window
// controller, on the selection's worker thread (the controller moves the work to the main thread).

#include <calibCtrl/media_selection.h>

namespace velmora::runner {

class IRunnerMediaSelectionDelegate;

class CMediaSelectionDelegateBridge : public IMediaSelectionDelegate {
 public:
  // The controller owns the bridge and clears the selection's delegate before it goes.
  explicit CMediaSelectionDelegateBridge(IRunnerMediaSelectionDelegate* controller)
      : controller_(controller) {}
  void mediaSelectionDidFinishInitialization(CMediaSelection* selection,
                                             bool hasFeedingInputbinInfo) override;
  void mediaSelectionDidFailInitialization(CMediaSelection* selection, bool hasFeedingInputbinInfo,
                                           InitializationErrorKind kind) override;
  void mediaSelectionDidFinishReloadItem(CMediaSelection* selection) override;
  void mediaSelectionDidFailReloadItem(CMediaSelection* selection) override;

 private:
  IRunnerMediaSelectionDelegate* controller_;
};

}  // namespace velmora::runner
