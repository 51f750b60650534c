// Under AddressSanitizer: fontconfig keeps a few allocations of its caches to the end of the
// process, which the leak check would otherwise count against the window's tests.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif
