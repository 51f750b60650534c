#include "saved_list_elements.h"

#include <string>

namespace velmora::calibctrl {
namespace {

constexpr size_t kNone = std::string_view::npos;

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The end of a markup construct that is no tag (CDATA, comment, processing instruction,
// declaration) starting at `at`: the index after it; kNone when it is no such construct, and
// `broken` when it is cut short.
size_t skipNonTag(std::string_view text, size_t at, bool* broken) {
  auto after = [&](size_t from, std::string_view end) {
    const size_t found = text.find(end, from);
    *broken = found == kNone;
    return found == kNone ? kNone : found + end.size();
  };
  if (text.compare(at, 9, "<![CDATA[") == 0) return after(at + 9, "]]>");
  if (text.compare(at, 4, "<!--") == 0) return after(at + 4, "-->");
  if (text.compare(at, 2, "<?") == 0) return after(at + 2, "?>");
  if (text.compare(at, 2, "<!") == 0) {
    // A document type declaration; its internal subset ends with "]".
    const size_t close = text.find('>', at);
    const size_t subset = text.find('[', at);
    if (subset != kNone && (close == kNone || subset < close)) return after(subset, "]>");
    return after(at, ">");
  }
  return kNone;
}

}  // namespace

bool findMonitorElements(std::string_view text, std::vector<TextSpan>* spans,
                         const std::function<bool()>& stop) {
  // A list of the largest size takes a noticeable time to scan: a quit must not wait for it.
  constexpr size_t kStopCheckBytes = size_t{1} << 20;
  size_t nextStopCheck = kStopCheckBytes;
  std::vector<std::string_view> open;
  size_t monitorDepth = kNone;
  size_t monitorStart = 0;
  bool sawRoot = false;
  size_t i = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  while (i < text.size()) {
    if (stop && i >= nextStopCheck) {
      if (stop()) return true;
      nextStopCheck = i + kStopCheckBytes;
    }
    const size_t lt = text.find('<', i);
    if (open.empty())
      for (size_t k = i; k < (lt == kNone ? text.size() : lt); ++k)
        if (!blank(text[k])) return false;  // text outside the root
    if (lt == kNone) break;
    bool broken = false;
    const size_t skipped = skipNonTag(text, lt, &broken);
    if (broken) return false;
    if (skipped != kNone) {
      if (text.compare(lt, 9, "<![CDATA[") == 0 && open.empty()) return false;
      i = skipped;
      continue;
    }
    size_t j = lt + 1;
    for (char quote = 0; j < text.size(); ++j) {
      const char c = text[j];
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '>') {
        break;
      }
    }
    if (j >= text.size()) return false;
    const bool end = text[lt + 1] == '/';
    const bool empty = !end && text[j - 1] == '/';
    const size_t nameStart = lt + (end ? 2 : 1);
    size_t nameEnd = nameStart;
    while (nameEnd < j && !blank(text[nameEnd]) && text[nameEnd] != '/') ++nameEnd;
    const std::string_view name = text.substr(nameStart, nameEnd - nameStart);
    if (name.empty()) return false;
    if (end) {
      if (open.empty() || open.back() != name) return false;
      open.pop_back();
      if (open.size() == monitorDepth) {
        spans->emplace_back(monitorStart, j + 1);
        monitorDepth = kNone;
      }
    } else {
      if (open.empty() && sawRoot) return false;  // a second root
      sawRoot = true;
      if (name == "monitor" && monitorDepth == kNone && !open.empty()) {
        if (empty) {
          spans->emplace_back(lt, j + 1);
        } else {
          monitorDepth = open.size();
          monitorStart = lt;
        }
      }
      if (!empty) open.push_back(name);
    }
    i = j + 1;
  }
  return sawRoot && open.empty();
}

}  // namespace velmora::calibctrl
