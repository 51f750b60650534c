/*
 * Delivers named notifications synchronously, on the posting thread, to the observers registered
 * for that name. Registration returns a token whose release removes the observer. Posting copies
 * the matching entries under the list mutex and calls them with that mutex free, so an observer
 * may add, remove or post in turn.
 */
#include "platform/notifications.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace velmora::platform {

namespace {
struct Entry {
  std::string name;
  const void* object;
  NotificationCenter::Observer observer;
  // Held while the observer runs; recursive so an observer may post or remove itself.
  std::recursive_mutex delivering;
  bool alive = true;
};
}  // namespace

struct NotificationCenter::State {
  std::mutex mutex;
  std::vector<std::shared_ptr<Entry>> entries;
};

NotificationCenter::NotificationCenter() : state_(std::make_shared<State>()) {}
NotificationCenter::~NotificationCenter() = default;

NotificationCenter& NotificationCenter::defaultCenter() {
  static NotificationCenter* center = new NotificationCenter();  // outlives every static observer
  return *center;
}

std::shared_ptr<void> NotificationCenter::addObserver(const std::string& name, Observer observer,
                                                      const void* object) {
  auto entry = std::make_shared<Entry>();
  entry->name = name;
  entry->object = object;
  entry->observer = std::move(observer);
  {
    std::lock_guard lock(state_->mutex);
    state_->entries.push_back(entry);
  }
  // Weak, so a token may outlive its center; releasing it then only marks the entry dead.
  std::weak_ptr<State> weakState = state_;
  return std::shared_ptr<void>(nullptr, [weakState, entry](void*) {
    {
      // Waits out a delivery on another thread, so the observer no longer runs once the token is
      // released.
      std::lock_guard delivering(entry->delivering);
      entry->alive = false;
    }
    if (const auto state = weakState.lock()) {
      std::lock_guard lock(state->mutex);
      std::erase(state->entries, entry);
    }
  });
}

void NotificationCenter::post(const std::string& name, const void* object) {
  std::vector<std::shared_ptr<Entry>> matching;
  {
    std::lock_guard lock(state_->mutex);
    for (const auto& entry : state_->entries)
      if (entry->name == name && (!entry->object || entry->object == object)) matching.push_back(entry);
  }
  for (const auto& entry : matching) {
    std::lock_guard delivering(entry->delivering);
    // Skips an entry that was removed after the copy was taken.
    if (entry->alive) entry->observer(object);
  }
}

}  // namespace velmora::platform
