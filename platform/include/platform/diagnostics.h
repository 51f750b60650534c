#pragma once
// What the platform's services cannot do for good and would otherwise leave unsaid (a lock file
// that cannot be used, one that was replaced): each line is said once per process, on standard
// error as "<program>: <line>" and to the application's log once it has one.
#include <functional>
#include <string>

namespace velmora::platform {

// Says `line` unless this process has said it already.
void sayOnce(const std::string& line);

// The application's log: the lines said before it was set are handed to it at once. An empty
// sink stops the hand-over (as a logger goes).
void setDiagnosticLog(std::function<void(const std::string& line)> log);

// The error line of a lock file that cannot be opened (errno as it left the opening), for sayOnce.
std::string unusableLockFileLine(const std::string& lockPath, const std::string& consequence);

}  // namespace velmora::platform
