#pragma once
// Named notifications, delivered synchronously on the posting thread as the desktop platform does.
// Observers that must touch views hop to the main thread themselves and never block here.
#include <functional>
#include <memory>
#include <string>

namespace velmora::platform {

class NotificationCenter {
 public:
  using Observer = std::function<void(const void* object)>;

  static NotificationCenter& defaultCenter();

  // The observer is called for every post of `name` (only those with `object` when it is not
  // null) until the returned token is released; releasing it waits for a delivery under way on
  // another thread, so the observer's state may be freed right after.
  [[nodiscard]] std::shared_ptr<void> addObserver(const std::string& name, Observer observer,
                                                  const void* object = nullptr);
  void post(const std::string& name, const void* object = nullptr);

  NotificationCenter();
  ~NotificationCenter();
  NotificationCenter(const NotificationCenter&) = delete;
  NotificationCenter& operator=(const NotificationCenter&) = delete;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace velmora::platform
