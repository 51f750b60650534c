/*
 * Turns stored value texts into JSON text and checks names. Rendering first strips one pair of
 * quotes to learn whether the value is a string, then either escapes and requotes it or passes a
 * number or boolean through. Escaping walks the text by decoded UTF-8 characters, and values and
 * member names both go through it. Nothing here keeps state.
 */
#include "json_util.h"

#include <cstdio>

#include "text.h"

namespace {

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
bool isJsonNumber(const std::string& t) {
  size_t i = 0;
  const auto digits = [&] {
    const size_t start = i;
    while (i < t.size() && isDigit(t[i])) ++i;
    return i > start;
  };
  if (i < t.size() && t[i] == '-') ++i;
  if (i < t.size() && t[i] == '0') {
    // A leading zero ends the integer part, so "01" stops at index 1 and fails the final length
    // test, while "0.5" passes.
    ++i;
  } else if (!digits()) {
    return false;
  }
  if (i < t.size() && t[i] == '.') {
    ++i;
    if (!digits()) return false;
  }
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    if (!digits()) return false;
  }
  return i == t.size();
}

std::string quotedEscaped(const std::string& text) {
  return "\"" + *CGAJsonUtil::addEscapesequence(text) + "\"";
}

}  // namespace

std::optional<std::string> CGAJsonUtil::removeDoubleQuotstion(const std::optional<std::string>& text) {
  // The size test keeps a lone quote character from serving as both ends. Only the outermost pair
  // is removed.
  if (!text || text->size() < 2 || text->front() != '"' || text->back() != '"') return text;
  return text->substr(1, text->size() - 2);
}

bool CGAJsonUtil::isValidName(const std::optional<std::string>& text) {
  const std::optional<std::string> name = removeDoubleQuotstion(text);
  if (!name || name->empty() || !isAsciiLetter(name->front())) return false;
  for (char c : *name)
    if (!isAsciiLetter(c) && !isDigit(c) && c != '_') return false;
  return true;
}

std::optional<std::string> CGAJsonUtil::addEscapesequence(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::string out;
  out.reserve(text->size() + 8);
  for (size_t at = 0; at < text->size();) {
    const auto [cp, bytes] = velmora::analytics::decodeUtf8(*text, at);
    switch (cp) {
      case U'"': out += "\\\""; break;
      case U'\\': out += "\\\\"; break;
      case U'\f': out += "\\f"; break;
      case U'\n': out += "\\n"; break;
      case U'\b': out += "\\b"; break;
      case U'\r': out += "\\r"; break;
      case U'\t': out += "\\t"; break;
      case 0xFFFD: out += "\xEF\xBF\xBD"; break;  // also stands for a byte that is not UTF-8
      default:
        if (cp < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(cp));
          out += escaped;
        } else {
          // Other characters keep their original bytes, so valid UTF-8 is not re-encoded.
          out.append(*text, at, bytes);
        }
    }
    at += bytes;
  }
  return out;
}

std::string CGAJsonUtil::renderValue(const std::string& stored) {
  const std::string unquoted = *removeDoubleQuotstion(stored);
  // A difference means quotes were removed, so the value is a string whatever it contains: a
  // stored "12" with quotes stays a string, while a bare 12 goes out as a number.
  if (unquoted != stored) return quotedEscaped(unquoted);
  if (stored == "true" || stored == "false" || isJsonNumber(stored)) return stored;
  // Bare texts that are neither number nor boolean end up here, null among them, and become
  // strings.
  return quotedEscaped(stored);
}

std::string CGAJsonUtil::renderKey(const std::string& key) { return quotedEscaped(key); }
