/*
 * Relays what a media selection reports about its initialization and its item reloads to the main
 * view controller. The four methods share one shape: test controller_, then call the controller's
 * method of the same name with the arguments unchanged. No result is kept and no work is started
 * here, so a report that arrives while controller_ is not set is dropped.
 */
#include "runner/presenters/MediaSelectionDelegateBridge.h"

#include "runner/presenters/CalibMainViewController.h"

namespace velmora::runner {

void CMediaSelectionDelegateBridge::mediaSelectionDidFinishInitialization(CMediaSelection* selection,
                                                                          bool hasFeedingInputbinInfo) {
  if (controller_) controller_->mediaSelectionDidFinishInitialization(selection, hasFeedingInputbinInfo);
}

void CMediaSelectionDelegateBridge::mediaSelectionDidFailInitialization(CMediaSelection* selection,
                                                                        bool hasFeedingInputbinInfo,
                                                                        InitializationErrorKind kind) {
  if (controller_) controller_->mediaSelectionDidFailInitialization(selection, hasFeedingInputbinInfo, kind);
}

void CMediaSelectionDelegateBridge::mediaSelectionDidFinishReloadItem(CMediaSelection* selection) {
  if (controller_) controller_->mediaSelectionDidFinishReloadItem(selection);
}

void CMediaSelectionDelegateBridge::mediaSelectionDidFailReloadItem(CMediaSelection* selection) {
  if (controller_) controller_->mediaSelectionDidFailReloadItem(selection);
}

}  // namespace velmora::runner
