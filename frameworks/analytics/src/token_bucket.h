#pragma once
// The send-rate limit of a tracker: tokens refill at a fixed rate up to the capacity; a send
// takes one.

#include <mutex>

class CGATokenBucket {
 public:
  CGATokenBucket(double capacity, double fillRate);  // full, refill time now

  // Takes n tokens when more than n are there (strictly).
  bool consume(double n);
  // The tokens after refilling.
  double getTokens();

  double capacity() const;
  double fillRate() const;

 private:
  mutable std::recursive_mutex mutex_;
  double capacity_;
  double tokens_;
  double fillRate_;
  double timeStamp_;  // seconds since 1970 of the last refill
};
