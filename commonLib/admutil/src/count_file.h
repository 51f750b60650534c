#pragma once
// The ".ctr" count file: where it lives, how it is read and written (libxml2 with safe options),
// and the text checks shared with the survey text.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmora::admutil {

using XmlElements = std::vector<std::pair<std::string, std::string>>;

// <caches>/Velmora/PCINFO, without trailing "/"; empty when no caches folder is known.
std::string countFolderPath();

// Creates the count folder (0700, with parents) when missing; the folder, or empty.
std::string ensureCountFolder();

// A count-file name usable as one path component: not empty, no "/", no "..", no NUL.
bool isSafeCountFileName(const std::string& name);

// An XML element name without a namespace prefix (an NCName), so it reads back as written.
bool isValidXmlName(const std::string& name);

// "FirstTime" or "Version": the elements the count file keeps for itself.
bool isCountFileElement(const std::string& name);

// Valid UTF-8 made only of characters XML 1.0 allows.
bool isValidXmlText(const std::string& text);

// The current local date as "%04d-%02d-%02d"; empty when the clock cannot be read.
std::string currentDateString();

enum class CountFileRead { Missing, Bad, Ok };

// Reads the root's child elements of a count file in document order (name, text content).
// Refused (Bad): anything but a regular file (a FIFO is never waited on), larger than 16 MiB, not
// well-formed, a DTD, a root without child nodes.
CountFileRead readCountDocument(const std::string& path, XmlElements& elements);

// What a count file holds, read one way by both stores, so that a file means the same whichever
// store merges into it next:
// a stored count is an unsigned decimal number (white space around it allowed); any other text,
// a negative or out-of-range number included, reads as 0.
uint64_t readStoredCount(const std::string& text);
// The first-count date is the first "FirstTime" element; a file without one is dated today (empty
// when the clock cannot be read), so its counts are merged rather than refused for good.
std::string readFirstCountDate(const XmlElements& elements);

// Serialises a "dict" document with the given children, pretty-printed UTF-8; nullopt when it
// cannot be built.
std::optional<std::string> buildCountDocument(const XmlElements& elements);

// Replaces the file by a temporary file and a rename (0600): never removes the old one first.
bool writeCountDocument(const std::string& path, const XmlElements& elements);

}  // namespace velmora::admutil
