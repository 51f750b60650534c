/*
 * Runs a callback whenever a descriptor becomes readable, and once from the event loop after
 * construction.
 */
#include "platform/qt/request_channel_watch.h"

#include <QSocketNotifier>
#include <QTimer>

namespace velmora::platform::qt {

RequestChannelWatch::RequestChannelWatch(int descriptor, std::function<void()> processPending) {
  if (descriptor >= 0) {
    notifier_ = std::make_unique<QSocketNotifier>(descriptor, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, &lifetime_, processPending);
  }
  // Scheduled last because the move gives processPending away, while connect needs it intact; a
  // negative descriptor leaves only this one run.
  QTimer::singleShot(0, &lifetime_, std::move(processPending));
}

RequestChannelWatch::~RequestChannelWatch() = default;

}  // namespace velmora::platform::qt
