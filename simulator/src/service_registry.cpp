/*
 * Keeps a process-wide table of handlers keyed by service, operation and priority, guarded by one
 * mutex.
 */
#include "simulator/service_registry.h"

namespace velmora::simulator {

ServiceRegistry& ServiceRegistry::instance() {
  static ServiceRegistry registry;
  return registry;
}

// Replacing an entry with the same three keys keeps each triple unique, so find never meets a tie
// in priority.
void ServiceRegistry::add(const std::string& service, const std::string& operation, ServiceHandler handler,
                          int priority) {
  std::lock_guard lock(mutex_);
  for (Entry& e : entries_) {
    if (e.service == service && e.operation == operation && e.priority == priority) {
      e.handler = std::move(handler);
      return;
    }
  }
  entries_.push_back({service, operation, priority, std::move(handler)});
}

void ServiceRegistry::remove(const std::string& service, const std::string& operation, int priority) {
  std::lock_guard lock(mutex_);
  std::erase_if(entries_, [&](const Entry& e) {
    return e.service == service && e.operation == operation && e.priority == priority;
  });
}

// The highest priority wins: with entries at 0 and 10 the second is returned, and removing it
// brings the first back. The handler is copied out under the lock, so the caller runs it unlocked;
// no match gives a default-constructed one.
ServiceHandler ServiceRegistry::find(const std::string& service, const std::string& operation) const {
  std::lock_guard lock(mutex_);
  const Entry* best = nullptr;
  for (const Entry& e : entries_)
    if (e.service == service && e.operation == operation && (!best || e.priority > best->priority)) best = &e;
  return best ? best->handler : ServiceHandler();
}

}  // namespace velmora::simulator
