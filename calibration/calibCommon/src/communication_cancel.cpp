/*
 * Reads an atomic flag through an untyped context and answers 1 or 0.
 */
#include "calibCommon/communication_cancel.h"

int CommunicationCancelRequired(void* context) {
  const auto* appClosing = static_cast<const std::atomic<bool>*>(context);
  return appClosing && appClosing->load() ? 1 : 0;
}
