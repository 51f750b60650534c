#include "plain_xml.h"

#include <array>
#include <cstring>

namespace velmora::qoltwire::plainxml {
namespace {

// Each bound is far below libxml2's own (names of 50,000 bytes, values of ten million, a depth of
// 256): what passes one is left to libxml2, which decides.
constexpr size_t kMaxDocument = 1u << 20;  // an answer is a few kilobytes
constexpr size_t kMaxName = 1000;
constexpr size_t kMaxRun = 1u << 20;  // one text run or attribute value
constexpr size_t kMaxDepth = 200;
constexpr size_t kMaxAttributes = 256;

// Byte classes, one table look-up a byte in the loops that scan most of a document.
enum : uint8_t {
  kBlank = 1,      // a carriage return is not plain: libxml2 folds line ends before anything else
  kNameStart = 2,  // ASCII only: other names are libxml2's
  kNameChar = 4,
  kTextRun = 8,    // copied as it stands in character data
  kValueRun = 16,  // copied as it stands in an attribute value (neither quote)
};

constexpr std::array<uint8_t, 256> kClasses = [] {
  std::array<uint8_t, 256> classes{};
  for (int c = 0x20; c < 0x80; ++c) classes[c] = kTextRun | kValueRun;
  classes['\t'] = classes['\n'] = kBlank | kTextRun;
  classes[' '] |= kBlank;
  for (int c = 'a'; c <= 'z'; ++c) classes[c] |= kNameStart | kNameChar;
  for (int c = 'A'; c <= 'Z'; ++c) classes[c] |= kNameStart | kNameChar;
  classes['_'] |= kNameStart | kNameChar;
  for (int c = '0'; c <= '9'; ++c) classes[c] |= kNameChar;
  classes['-'] |= kNameChar;
  classes['.'] |= kNameChar;
  for (char c : {'<', '&', ']'}) classes[uint8_t(c)] &= uint8_t(~kTextRun);
  for (char c : {'<', '&', '"', '\''}) classes[uint8_t(c)] &= uint8_t(~kValueRun);
  return classes;
}();

bool is(char c, uint8_t classes) { return (kClasses[static_cast<unsigned char>(c)] & classes) != 0; }
bool isBlank(char c) { return is(c, kBlank); }
bool isNameChar(unsigned char c) { return is(char(c), kNameChar); }

bool isXmlChar(uint32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

// The UTF-8 form of c in out; its length.
size_t utf8(uint32_t c, char out[4]) {
  if (c < 0x80) {
    out[0] = char(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = char(0xC0 | (c >> 6));
    out[1] = char(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    out[0] = char(0xE0 | (c >> 12));
    out[1] = char(0x80 | ((c >> 6) & 0x3F));
    out[2] = char(0x80 | (c & 0x3F));
    return 3;
  }
  out[0] = char(0xF0 | (c >> 18));
  out[1] = char(0x80 | ((c >> 12) & 0x3F));
  out[2] = char(0x80 | ((c >> 6) & 0x3F));
  out[3] = char(0x80 | (c & 0x3F));
  return 4;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

class Tokenizer {
 public:
  Tokenizer(std::string_view text, Document& out, Handler& handler)
      : at_(text.data()), end_(text.data() + text.size()), out_(out), handler_(handler) {
    // What is stored is never longer than what it was read from (a name with its terminator, a
    // value decoded); a document that would need more room than this is declined. The arena only
    // grows: what an earlier document left in it is written over before it is read.
    const size_t room = 2 * text.size() + 64;
    if (out_.arena.size() < room) out_.arena.resize(room);
    room_ = out_.arena.data();
    capacity_ = room;
  }

  bool run() { return document() && !full_; }

 private:
  bool document() {
    if (startsWith("<?xml") && !declaration()) return false;
    skipBlanks();
    if (!startsWith("<") || !startTag()) return false;
    while (!out_.open.empty()) {
      if (at_ == end_) return false;
      if (*at_ != '<') {
        if (!text()) return false;
      } else if (startsWith("</")) {
        if (!endTag()) return false;
      } else if (!startTag()) {
        return false;
      }
    }
    skipBlanks();
    return at_ == end_;
  }

  const char* at_;
  const char* const end_;
  Document& out_;
  Handler& handler_;
  char* room_;  // the arena's bytes: used_ of capacity_
  size_t used_ = 0, capacity_ = 0;
  bool full_ = false;

  void put(const char* bytes, size_t count) {
    if (count > capacity_ - used_) {
      full_ = true;
      return;
    }
    std::memcpy(room_ + used_, bytes, count);
    used_ += count;
  }
  void put(char c) { put(&c, 1); }
  void putCharacter(uint32_t c) {
    char bytes[4];
    put(bytes, utf8(c, bytes));
  }

  bool startsWith(std::string_view s) const {
    return size_t(end_ - at_) >= s.size() && std::memcmp(at_, s.data(), s.size()) == 0;
  }
  bool skipBlanks() {
    const char* from = at_;
    while (at_ < end_ && isBlank(*at_)) ++at_;
    return at_ != from;
  }
  bool expect(char c) {
    if (at_ == end_ || *at_ != c) return false;
    ++at_;
    return true;
  }

  uint32_t offset() const { return uint32_t(used_); }
  uint32_t store(std::string_view s) {
    const uint32_t at = offset();
    put(s.data(), s.size());
    put('\0');
    return at;
  }

  // An NCName, with one optional prefix.
  bool qualifiedName(std::string_view& prefix, std::string_view& local) {
    const char* from = at_;
    if (!ncName()) return false;
    prefix = {};
    local = std::string_view(from, size_t(at_ - from));
    if (at_ < end_ && *at_ == ':') {
      ++at_;
      const char* localFrom = at_;
      if (!ncName()) return false;
      prefix = local;
      local = std::string_view(localFrom, size_t(at_ - localFrom));
    }
    return size_t(at_ - from) <= kMaxName && (at_ == end_ || *at_ != ':');
  }
  bool ncName() {
    if (at_ == end_ || !is(*at_, kNameStart)) return false;
    ++at_;
    while (at_ < end_ && is(*at_, kNameChar)) ++at_;
    return true;
  }

  // <?xml version="1.0" [encoding="utf-8"] [standalone="yes"|"no"] ?>
  bool declaration() {
    at_ += 5;
    if (!skipBlanks()) return false;
    std::string_view value;
    if (!pseudoAttribute("version", value) || value != "1.0") return false;
    bool encodingSeen = false, standaloneSeen = false;
    for (;;) {
      const bool blank = skipBlanks();
      if (startsWith("?>")) {
        at_ += 2;
        return true;
      }
      if (!blank || standaloneSeen) return false;
      if (!encodingSeen && startsWith("encoding")) {
        if (!pseudoAttribute("encoding", value) || !equalsIgnoringCase(value, "utf-8")) return false;
        encodingSeen = true;
      } else if (startsWith("standalone")) {
        if (!pseudoAttribute("standalone", value) || (value != "yes" && value != "no")) return false;
        standaloneSeen = true;
      } else {
        return false;
      }
    }
  }
  bool pseudoAttribute(std::string_view name, std::string_view& value) {
    if (!startsWith(name)) return false;
    at_ += name.size();
    skipBlanks();
    if (!expect('=')) return false;
    skipBlanks();
    if (at_ == end_ || (*at_ != '"' && *at_ != '\'')) return false;
    const char quote = *at_++;
    const char* from = at_;
    while (at_ < end_ && *at_ != quote) {
      const char c = *at_;
      if (!isNameChar(static_cast<unsigned char>(c))) return false;
      ++at_;
    }
    if (at_ == end_) return false;
    value = std::string_view(from, size_t(at_ - from));
    ++at_;
    return true;
  }

  // The bytes from at_ on of the given class, copied to the arena at once.
  void copyRun(uint8_t runClass) {
    const char* from = at_;
    while (at_ < end_ && is(*at_, runClass)) ++at_;
    put(from, size_t(at_ - from));
  }

  // One character beyond ASCII at at_, copied to the arena; false when it is not one XML allows,
  // and for any ASCII byte (what reaches here of ASCII is a control or a carriage return).
  bool copyCharacter() {
    if (static_cast<unsigned char>(*at_) < 0x80) return false;
    const size_t length = xmlCharacterLength(reinterpret_cast<const unsigned char*>(at_), size_t(end_ - at_));
    if (length == 0) return false;
    put(at_, length);
    at_ += length;
    return true;
  }

  // A reference at at_ ("&..;"): the character it stands for, or false.
  bool reference(uint32_t& character) {
    static constexpr struct {
      std::string_view text;
      char character;
    } kPredefined[] = {{"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&quot;", '"'}, {"&apos;", '\''}};
    for (const auto& entity : kPredefined) {
      if (startsWith(entity.text)) {
        at_ += entity.text.size();
        character = static_cast<unsigned char>(entity.character);
        return true;
      }
    }
    if (!startsWith("&#")) return false;
    at_ += 2;
    const bool hex = at_ < end_ && *at_ == 'x';
    if (hex) ++at_;
    uint32_t value = 0;
    size_t digits = 0;
    for (; at_ < end_ && *at_ != ';'; ++at_, ++digits) {
      const char c = *at_;
      uint32_t digit;
      if (c >= '0' && c <= '9')
        digit = uint32_t(c - '0');
      else if (hex && (c | 0x20) >= 'a' && (c | 0x20) <= 'f')
        digit = uint32_t((c | 0x20) - 'a' + 10);
      else
        return false;
      if (digits >= 7) return false;
      value = value * (hex ? 16 : 10) + digit;
    }
    if (at_ == end_ || digits == 0 || !isXmlChar(value)) return false;
    ++at_;  // ';'
    character = value;
    return true;
  }

  // Character data up to the next markup.
  bool text() {
    const uint32_t from = offset();
    while (at_ < end_ && *at_ != '<') {
      copyRun(kTextRun);
      if (at_ == end_ || *at_ == '<') break;
      const char c = *at_;
      if (c == '&') {
        uint32_t character;
        if (!reference(character)) return false;
        putCharacter(character);
      } else if (c == ']') {
        if (startsWith("]]>")) return false;
        put(c);
        ++at_;
      } else if (!copyCharacter()) {  // controls and carriage returns fail here too
        return false;
      }
    }
    // A full arena holds texts cut short: nothing of them is handed over.
    if (offset() - from > kMaxRun || full_) return false;
    handler_.text(room_ + from, offset() - from);
    return true;
  }

  // A quoted attribute value, stored as libxml2 reports it. plain tells whether it needed neither a
  // reference nor a blank folded.
  bool attributeValue(uint32_t& value, uint32_t& valueEnd, bool& plain) {
    if (at_ == end_ || (*at_ != '"' && *at_ != '\'')) return false;
    const char quote = *at_++;
    value = offset();
    plain = true;
    while (at_ < end_ && *at_ != quote) {
      copyRun(kValueRun);
      if (at_ == end_ || *at_ == quote) break;
      const char c = *at_;
      if (c == '&') {
        uint32_t character;
        if (!reference(character)) return false;
        if (character == '&')
          put("&#38;", 5);  // as libxml2 leaves it for its tree builder
        else
          putCharacter(character);
        plain = false;
      } else if (c == '\t' || c == '\n') {
        put(' ');
        ++at_;
        plain = false;
      } else if (c == '"' || c == '\'') {  // the other quote
        put(c);
        ++at_;
      } else if (c == '<' || !copyCharacter()) {
        return false;
      }
    }
    if (offset() - value > kMaxRun) return false;
    if (at_ == end_) return false;
    ++at_;
    valueEnd = offset();
    put('\0');
    return true;
  }

  // The namespace a prefix is bound to where the parser stands; kNone for none.
  bool resolve(std::string_view prefix, uint32_t& uri) const {
    for (auto b = out_.bindings.rbegin(); b != out_.bindings.rend(); ++b) {
      if (b->prefix == prefix) {
        uri = b->uri;
        return true;
      }
    }
    uri = kNone;
    return prefix.empty();
  }

  bool sameUri(uint32_t a, uint32_t b) const {
    if (a == kNone || b == kNone) return a == b;
    return std::strcmp(room_ + a, room_ + b) == 0;  // both terminated
  }

  bool reservedPrefix(std::string_view prefix) const { return prefix == "xml" || prefix == "xmlns"; }

  bool startTag() {
    ++at_;  // '<'
    const char* nameFrom = at_;
    std::string_view prefix, local;
    if (!qualifiedName(prefix, local)) return false;
    const std::string_view qualified(nameFrom, size_t(at_ - nameFrom));
    const size_t bindingsBefore = out_.bindings.size();
    out_.pending.clear();
    out_.attributes.clear();
    bool empty = false;
    for (;;) {
      const bool blank = skipBlanks();
      if (at_ == end_) return false;
      if (*at_ == '>') {
        ++at_;
        break;
      }
      if (startsWith("/>")) {
        at_ += 2;
        empty = true;
        break;
      }
      if (!blank || !attribute(bindingsBefore)) return false;
    }
    if (reservedPrefix(prefix) || out_.pending.size() > kMaxAttributes) return false;
    uint32_t uri;
    if (!resolve(prefix, uri)) return false;
    const Name name{store(local), prefix.empty() ? kNone : store(prefix), uri};
    for (size_t i = 0; i < out_.pending.size(); ++i) {
      const Document::PendingAttribute& a = out_.pending[i];
      Attribute stored;
      if (a.prefix.empty())
        stored.name.uri = kNone;
      else if (reservedPrefix(a.prefix) || !resolve(a.prefix, stored.name.uri))
        return false;
      for (size_t j = 0; j < i; ++j) {  // the same name twice, also through two prefixes
        const Attribute& earlier = out_.attributes[j];
        if (out_.pending[j].local == a.local &&
            (out_.pending[j].prefix == a.prefix || sameUri(earlier.name.uri, stored.name.uri)))
          return false;
      }
      stored.name.local = store(a.local);
      stored.name.prefix = a.prefix.empty() ? kNone : store(a.prefix);
      stored.value = a.value;
      stored.valueEnd = a.valueEnd;
      out_.attributes.push_back(stored);
    }
    if (full_) return false;
    handler_.startElement(room_, name, out_.attributes.data(), out_.attributes.size());
    if (empty) {
      handler_.endElement();
      out_.bindings.resize(bindingsBefore);
      return true;
    }
    out_.open.push_back({qualified, bindingsBefore});
    return out_.open.size() <= kMaxDepth;
  }

  // One attribute of a start tag: a namespace declaration becomes a binding, any other waits in
  // pending until the element's own declarations are all known.
  bool attribute(size_t bindingsBefore) {
    std::string_view prefix, local;
    if (!qualifiedName(prefix, local)) return false;
    skipBlanks();
    if (!expect('=')) return false;
    skipBlanks();
    uint32_t value, valueEnd;
    bool plain;
    if (!attributeValue(value, valueEnd, plain)) return false;
    const bool declaresDefault = prefix.empty() && local == "xmlns";
    if (declaresDefault || prefix == "xmlns") {
      const std::string_view bound = declaresDefault ? std::string_view() : local;
      // Reserved, empty or unusual namespace names and a prefix declared twice are libxml2's to judge.
      if (!plain || valueEnd == value || reservedPrefix(bound)) return false;
      for (size_t i = bindingsBefore; i < out_.bindings.size(); ++i)
        if (out_.bindings[i].prefix == bound) return false;
      out_.bindings.push_back({bound, value});
      return true;
    }
    out_.pending.push_back({prefix, local, value, valueEnd});
    return true;
  }

  bool endTag() {
    at_ += 2;  // "</"
    const Document::Open& open = out_.open.back();
    if (!startsWith(open.qualifiedName)) return false;
    at_ += open.qualifiedName.size();
    if (at_ < end_ && (isNameChar(static_cast<unsigned char>(*at_)) || *at_ == ':')) return false;
    skipBlanks();
    if (!expect('>')) return false;
    handler_.endElement();
    out_.bindings.resize(open.bindingsBefore);
    out_.open.pop_back();
    return true;
  }
};

}  // namespace

size_t xmlCharacterLength(const unsigned char* s, size_t available) {
  if (available == 0) return 0;
  const unsigned char c = s[0];
  if (c < 0x80) return isXmlChar(c) ? 1 : 0;
  const size_t length = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
  if (length == 0 || available < length) return 0;
  uint32_t point = c & (length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07);
  for (size_t k = 1; k < length; ++k) {
    if ((s[k] & 0xC0) != 0x80) return 0;
    point = (point << 6) | (s[k] & 0x3F);
  }
  const uint32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
  return point >= least && isXmlChar(point) ? length : 0;
}

void Document::clear() {
  attributes.clear();
  bindings.clear();
  open.clear();
  pending.clear();
}

void Document::trim() {
  constexpr size_t kKeptBytes = 64 * 1024, kKeptItems = 1024;
  if (arena.capacity() > kKeptBytes || attributes.capacity() > kKeptItems || open.capacity() > kKeptItems ||
      bindings.capacity() > kKeptItems || pending.capacity() > kKeptItems)
    *this = Document{};
}

bool tokenize(std::string_view text, Document& out, Handler& handler) {
  out.clear();
  if (text.size() > kMaxDocument) return false;
  return Tokenizer(text, out, handler).run();
}

bool tokenize(std::string_view text, Document& out) {
  struct Dropped final : Handler {
    void startElement(const char*, const Name&, const Attribute*, size_t) override {}
    void endElement() override {}
    void text(const char*, size_t) override {}
  } dropped;
  return tokenize(text, out, dropped);
}

}  // namespace velmora::qoltwire::plainxml
