/*
 * Hands the four reports of a media selection, success or failure of its initialization and of an
 * item reload, straight to the main view controller. Each call runs on the thread that made the
 * report; no switch to another thread happens here. Without a controller_ the report ends here
 * unseen, and the selection gets no sign of it.
 */
#include "runner/media_selection_delegate_bridge.h"

#include "runner/calib_main_view_controller.h"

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
