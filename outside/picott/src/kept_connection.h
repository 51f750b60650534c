#pragma once
// A thread's last status, capability or configuration query keeps its HTTP connection for the
// thread's next query to the same printer: a refresh worker's queries of one printer then share one
// TCP connection instead of opening one each. A thread keeps at most one. It is closed before the
// thread addresses another printer or opens a connection of several commands, before another thread
// addresses the same printer (a printer answers one conversation at a time), when the thread ends,
// and after kKeptIdle unused, so that no other client of the printer waits on it for longer.

#include <curl/curl.h>

#include <chrono>
#include <string>

namespace velmora::picott::kept {

constexpr auto kKeptIdle = std::chrono::milliseconds(250);

// The share that holds this thread's kept connection to url, out of keeping for one exchange; a new
// share when none is kept (any other the thread or another thread kept for url is closed first);
// null when none can be made, or in a forked child, which keeps nothing.
CURLSH* take(const std::string& url);
// After an exchange on a share from take(): an exchange that ended cleanly keeps its connection
// for the thread's next one to url; any other closes it.
void giveBack(const std::string& url, CURLSH* share, bool clean);
// A share that holds the HTTP connections of the handles it is set on; null when none can be made.
CURLSH* connectionShare();
// Closes this thread's kept connection, if any.
void dropThisThreads();

}  // namespace velmora::picott::kept
