#pragma once
// The status and result codes of the media file layer, in one place.

namespace velmora::pipsmedia::codes {

// Statuses of the XML access layer (CMediaFileParser and the parsers built on it); any other
// value is the XML parser plug-in's own code, passed on.
inline constexpr int kDone = 0;
inline constexpr int kFailure = 1;  // also the exports' general failure
inline constexpr int kBadArgument = 2;
inline constexpr int kAbsent = 4;

// Result codes of the exports.
inline constexpr int kParameterError = 6;
inline constexpr int kNoMemory = 7;
inline constexpr int kInvalid = 8;        // a file or record that breaks its rules
inline constexpr int kNothing = 10;       // nothing to return: an absent list, a setting not offered
inline constexpr int kEmptyValue = 11;    // the value asked for is empty
inline constexpr int kNoDocument = 3001;  // the file cannot be read as an XML document
inline constexpr int kFileUnreadable = 3002;
inline constexpr int kFileUnwritable = 3003;

}  // namespace velmora::pipsmedia::codes
