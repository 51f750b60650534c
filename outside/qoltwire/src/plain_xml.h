// The plain form in which printers write their answers, read without libxml2: UTF-8, elements and
// attributes with ASCII names in declared namespaces, text with the predefined and character
// references. A document in that form is tokenized in one pass, each event handed over as it is
// read, as libxml2's SAX2 reader would hand it over; anything else (comments, CDATA, processing
// instructions, a document type, other encodings, carriage returns, unusual names, any error) is
// declined, and libxml2 reads the document as before, with its own verdict and messages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::qoltwire::plainxml {

constexpr uint32_t kNone = UINT32_MAX;

// Offsets into Document::arena, each of a zero-terminated text; kNone for a name without prefix or
// namespace.
struct Name {
  uint32_t local = kNone, prefix = kNone, uri = kNone;
};

// A value as libxml2 hands it over: references replaced, "&" written as "&#38;", the blanks a
// literal tab or line feed normalizes to. [value, valueEnd) in the arena.
struct Attribute {
  Name name;
  uint32_t value = 0, valueEnd = 0;
};

// Receives a plain document's events as they are read, as libxml2's SAX2 reader would hand them
// over. Offsets are into arena, whose texts hold until the tokenizer returns. A document declined
// part way has handed over its events up to there; they are to be dropped.
class Handler {
 public:
  virtual void startElement(const char* arena, const Name& name, const Attribute* attributes,
                            size_t attributeCount) = 0;
  virtual void endElement() = 0;
  virtual void text(const char* chars, size_t length) = 0;

 protected:
  ~Handler() = default;
};

struct Document {
  std::string arena;  // longer than what it holds: only offsets handed over say what is in use

  // Scratch of the tokenizer, kept with the rest so that a thread's next document reuses its room.
  struct Binding {
    std::string_view prefix;  // empty: the default namespace
    uint32_t uri;
  };
  struct Open {
    std::string_view qualifiedName;
    size_t bindingsBefore;
  };
  struct PendingAttribute {
    std::string_view prefix, local;
    uint32_t value, valueEnd;
  };
  std::vector<Attribute> attributes;  // those of the start tag being read
  std::vector<Binding> bindings;
  std::vector<Open> open;
  std::vector<PendingAttribute> pending;

  void clear();
  // Gives back what an unusually large document made it hold.
  void trim();
};

// The length of the UTF-8 character at s (of available bytes) when it is well formed and one XML
// 1.0 allows; 0 otherwise.
size_t xmlCharacterLength(const unsigned char* s, size_t available);

// True when text is a well-formed document in the plain form, its events handed to handler as it
// was read; out is the tokenizer's room. False leaves out's content unspecified.
bool tokenize(std::string_view text, Document& out, Handler& handler);
// Whether text is a document in the plain form, its events dropped.
bool tokenize(std::string_view text, Document& out);

}  // namespace velmora::qoltwire::plainxml
