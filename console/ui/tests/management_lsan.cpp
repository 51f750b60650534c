// The font library keeps its caches until the process ends; LeakSanitizer is told so, so that a
// leak of our own still fails the widget tests.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
