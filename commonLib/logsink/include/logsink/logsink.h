#pragma once
// The plug-ins' one log entry. Only declared here: comlog implements it (the bridge to the logger
// plug-in, switched by "admbase.plist" and VELMORA_KQ_ADMTOOLS_COMLIB_LOGGING), so the base
// utilities below comlog log without depending on it. An image that carries code which logs links
// comlog; one that must not go through the bridge (the logger plug-in itself, a test that reads the
// lines) installs its own sink. Logging never fails its caller.

#include <atomic>

void logging(const char* file, unsigned line, char level, unsigned code, const char* format, ...)
    __attribute__((format(printf, 5, 6)));

// A message that the calling thread's LevelHold already decided against is dropped here, before
// its arguments are evaluated and without a call; every other one goes to logging(), which decides.
#define VELMORA_COMLOG(level, code, ...)                           \
  (velmora::logsink::detail::heldOff(level) ? static_cast<void>(0) \
                                            : logging(__FILE__, __LINE__, (level), (code), __VA_ARGS__))
#define COMLOG_D(code, ...) VELMORA_COMLOG('d', code, __VA_ARGS__)
#define COMLOG_E(code, ...) VELMORA_COMLOG('e', code, __VA_ARGS__)
#define COMLOG_I(code, ...) VELMORA_COMLOG('i', code, __VA_ARGS__)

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

namespace detail {

// Defined by the bridge, one copy an image like all of its state (hidden: never bound to another
// image's copy).
#define VELMORA_LOGSINK_OWN __attribute__((visibility("hidden")))
extern VELMORA_LOGSINK_OWN std::atomic<Sink> g_sink;  // null: the bridge

// The calling thread's decisions while a LevelHold lives, by the level's byte: 0 not yet asked,
// 1 written, 2 not written. Cleared when the outermost hold ends. Plain data, so that reading it
// needs no initialisation check.
struct HeldLevels {
  unsigned holds;
  unsigned char decided[256];
};
enum : unsigned char { kUndecided = 0, kHeldOn = 1, kHeldOff = 2 };
extern VELMORA_LOGSINK_OWN __thread HeldLevels t_held;

// What logging() itself would find first: a hold's "not written", which a sink overrides.
inline bool heldOff(char level) {
  return t_held.decided[static_cast<unsigned char>(level)] == kHeldOff &&
         g_sink.load(std::memory_order_acquire) == nullptr;
}

}  // namespace detail

}  // namespace velmora::logsink
