/*
 * Appends text to a caller's string with the characters special in one place replaced:
 * appendEscaped finds them, reference supplies each replacement, and escaped wraps both for a new
 * string.
 */
#include "xmlSupport/escape.h"

#include <algorithm>

namespace velmora::xmlsupport {
namespace {

const char* reference(char c) {
  switch (c) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '"': return "&quot;";
    case '\'': return "&apos;";
    case '\r': return "&#13;";
    case '\n': return "&#10;";
    case '\t': return "&#9;";
    // appendEscaped asks only for characters listed above; one added to its set without a case
    // here would vanish from the output.
    default: return "";
  }
}

}  // namespace

void appendEscaped(std::string& out, std::string_view text, XmlPlace place) {
  // The runs between characters that need a reference are copied whole.
  const std::string_view special = place == XmlPlace::kAttribute ? "&<>\"'\r\n\t" : "&<>\r";
  // For "a&b" this copies "a", adds "&amp;", resumes at 2, copies "b" and stops, as npos is cut to
  // the size 3.
  for (size_t at = 0; at < text.size();) {
    const size_t next = std::min(text.find_first_of(special, at), text.size());
    out.append(text.substr(at, next - at));
    if (next == text.size()) break;
    out += reference(text[next]);
    at = next + 1;
  }
}

std::string escaped(std::string_view text, XmlPlace place) {
  std::string out;
  // Only a guess at the room for references; a longer result still grows.
  out.reserve(text.size() + text.size() / 8);
  appendEscaped(out, text, place);
  return out;
}

}  // namespace velmora::xmlsupport
