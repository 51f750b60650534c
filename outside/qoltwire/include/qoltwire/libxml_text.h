#pragma once
// Texts as libxml2's SAX2 callbacks hand them over.

#include <libxml/xmlstring.h>

#include <string>
#include <string_view>

namespace velmora {

// An attribute value given without entity substitution: a "&" stays written as "&#38;" (libxml2's
// tree builder reads the value again); nothing else is left to decode.
inline void libxmlAttributeValue(const xmlChar* begin, const xmlChar* end, std::string& out) {
  std::string_view raw(reinterpret_cast<const char*>(begin), size_t(end - begin));
  out.clear();
  for (size_t at = 0; at < raw.size();) {
    const size_t amp = raw.find("&#38;", at);
    out.append(raw.substr(at, amp == std::string_view::npos ? std::string_view::npos : amp - at));
    if (amp == std::string_view::npos) break;
    out += '&';
    at = amp + 5;
  }
}

}  // namespace velmora
