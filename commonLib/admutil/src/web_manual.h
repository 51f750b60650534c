#pragma once
// The online manual's address, and how it is opened.

#include <cstdint>
#include <string>

namespace velmora::admutil {

// Builds the address; empty when a required piece is null. The model is percent-encoded
// (everything outside the unreserved characters).
std::string GenerateWebManualURL(const char* baseUrl, const char* separator, const char* query,
                                 const char* model, const char* versionItem, uint16_t languageId,
                                 const char* contentItem, const char* pageItem);

// True for an http or https address (scheme compared without regard to case).
bool isWebAddress(const std::string& url);

// Opens an address in the default browser; true on success. The default runs xdg-open without
// a shell; tests put their own in place.
using UrlOpener = bool (*)(const std::string& url);
bool openWithXdgOpen(const std::string& url);

// Runs program (searched in PATH) with the address as its one argument and waits up to waitMs:
// true when it exited 0, or is still running then (it runs the browser in the foreground).
bool spawnUrlOpener(const char* program, const std::string& url, unsigned waitMs);
void setUrlOpener(UrlOpener opener);  // null restores xdg-open
UrlOpener currentUrlOpener();

}  // namespace velmora::admutil
