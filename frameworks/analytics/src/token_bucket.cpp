#include "token_bucket.h"

#include <algorithm>

#include "cga_log.h"
#include "statlyn4/environment.h"

namespace {
double now() { return velmora::analytics::environment()->now(); }
}  // namespace

CGATokenBucket::CGATokenBucket(double capacity, double fillRate)
    : capacity_(capacity), tokens_(capacity), fillRate_(fillRate), timeStamp_(now()) {}

double CGATokenBucket::getTokens() {
  std::lock_guard lock(mutex_);
  const double current = now();
  // A full bucket keeps its refill time, so the first refill after a quiet spell counts from it.
  if (capacity_ > tokens_) {
    // A clock set back refills nothing rather than taking tokens away.
    tokens_ = std::min(capacity_, tokens_ + fillRate_ * std::max(0.0, current - timeStamp_));
    timeStamp_ = current;
  }
  return tokens_;
}

bool CGATokenBucket::consume(double n) {
  bool taken = false;
  double left = 0;
  {
    std::lock_guard lock(mutex_);
    if (getTokens() - n > 0) {
      tokens_ -= n;
      taken = true;
    }
    left = tokens_;
  }
  CGA_LOG(CGALogLevelVerbose, "tokens = %f", left);
  return taken;
}

double CGATokenBucket::capacity() const {
  std::lock_guard lock(mutex_);
  return capacity_;
}

double CGATokenBucket::fillRate() const {
  std::lock_guard lock(mutex_);
  return fillRate_;
}
