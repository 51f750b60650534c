#pragma once
// The one escaper of text that code writes into XML itself. Everywhere "&", "<" and ">" become
// references, and so does a carriage return, which a parser would read as a line feed; in an
// attribute value also both quotes, and a tab and a line feed, which a parser would read as
// blanks. Every other byte is copied as it is: what the text must not hold (bytes that are not
// UTF-8, control characters) is for the caller to refuse or drop first.
#include <string>
#include <string_view>

namespace velmora::xmlsupport {

enum class XmlPlace { kContent, kAttribute };

void appendEscaped(std::string& out, std::string_view text, XmlPlace place);
std::string escaped(std::string_view text, XmlPlace place);

}  // namespace velmora::xmlsupport
