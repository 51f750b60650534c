// What the late logger fixture needs beside it: while this library is missing, the logger cannot
// be loaded although its own file stays as it is.
extern "C" __attribute__((visibility("default"))) const char* lateLoggerPrefix() { return "late:"; }
