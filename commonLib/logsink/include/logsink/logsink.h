#pragma once
// The plug-ins' one log entry. Only declared here: comlog implements it (the bridge to the logger
// plug-in, switched by "admbase.plist" and VELMORA_KQ_ADMTOOLS_COMLIB_LOGGING), so the base
// utilities below comlog log without depending on it. An image that carries code which logs links
// comlog; one that must not go through the bridge (the logger plug-in itself, a test that reads the
// lines) installs its own sink. Logging never fails its caller.

void logging(const char* file, unsigned line, char level, unsigned code, const char* format, ...)
    __attribute__((format(printf, 5, 6)));

#define COMLOG_D(code, ...) logging(__FILE__, __LINE__, 'd', (code), __VA_ARGS__)
#define COMLOG_E(code, ...) logging(__FILE__, __LINE__, 'e', (code), __VA_ARGS__)
#define COMLOG_I(code, ...) logging(__FILE__, __LINE__, 'i', (code), __VA_ARGS__)

namespace velmora::logsink {

// Receives every formatted message of the image in place of the bridge.
using Sink = void (*)(const char* file, unsigned line, char level, unsigned code, const char* message);

// Sends this image's later messages to sink (null: back to the bridge); returns the sink it
// replaces. Each plug-in carries its own copy, so a sink never reaches into another image.
Sink installSink(Sink sink);

// While one lives on a thread, whether a level is written is decided by its first message on that
// thread and holds for its later ones: a call that logs many messages asks the settings and the
// environment once per level, and a level raised meanwhile is seen from the next call on. Nested
// holds share the outermost one's decisions.
class LevelHold {
 public:
  LevelHold();
  ~LevelHold();
  LevelHold(const LevelHold&) = delete;
  LevelHold& operator=(const LevelHold&) = delete;
};

}  // namespace velmora::logsink
