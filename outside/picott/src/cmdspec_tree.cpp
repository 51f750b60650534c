/*
 * Converts between the C records callers hold and the documents on the wire. A request is copied
 * from its record into a Document under limits on depth, nodes and text, and then written as XML.
 * An answer reaches RecordSink from the parser, or from a Document through feed; the sink gathers
 * it as indices and offsets and then lays it out in a single block. freeRecord relies on pParamSet
 * being the start of that block, and AnswerData and AnswerRecord pass their memory on by moving
 * it.
 */
#include "cmdspec_tree.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "qoltwire/wire_protocol.h"

namespace velmora::picott {
namespace {

constexpr unsigned kMaxRequestDepth = 64;
// Attributes draw on this budget too, and it covers the whole request, not one parameter.
constexpr size_t kMaxRequestNodes = 1000000;
constexpr size_t kMaxText = 64u << 20;

// Use a new reader for each request: nodes keeps counting across the calls of node.
struct RequestReader {
  size_t nodes = 0;

  unsigned text(const char* p, std::string& out) {
    if (!p) return out.clear(), 0;
    // Looking one byte past the limit tells a text of exactly kMaxText bytes, which passes, from a
    // longer one.
    size_t n = strnlen(p, kMaxText + 1);
    if (n > kMaxText) return PICOTT_E_PARAMETER;
    out.assign(p, n);
    return 0;
  }

  // Copies a node and everything below it. Top-level nodes have depth 1, so level 64 passes and
  // level 65 is refused, which also ends a record whose children point back to an ancestor. After
  // a failure out is partly filled.
  unsigned node(const tagXmlElemKeyValue& in, velmora::qoltwire::Node& out, unsigned depth) {
    if (depth > kMaxRequestDepth || ++nodes > kMaxRequestNodes || !in.pName) return PICOTT_E_PARAMETER;
    if ((in.childNum && !in.pChildren) || (in.attrNum && !in.pAttrs)) return PICOTT_E_PARAMETER;
    if (unsigned r = text(in.pName, out.name)) return r;
    if (unsigned r = text(in.pValue, out.value)) return r;
    out.cdata = in.cdata != 0;
    out.attributes.reserve(in.attrNum);
    for (uint32_t i = 0; i < in.attrNum; ++i) {
      if (!in.pAttrs[i].pName || ++nodes > kMaxRequestNodes) return PICOTT_E_PARAMETER;
      std::string name, value;
      if (unsigned r = text(in.pAttrs[i].pName, name)) return r;
      if (unsigned r = text(in.pAttrs[i].pValue, value)) return r;
      out.attributes.emplace_back(std::move(name), std::move(value));
    }
    out.children.resize(in.childNum);
    for (uint32_t i = 0; i < in.childNum; ++i)
      if (unsigned r = node(in.pChildren[i], out.children[i], depth + 1)) return r;
    return 0;
  }
};

// Needs room for the terminator: a field of 8 bytes takes 7 characters. A NUL inside the text is
// refused because C readers would see it cut short.
bool copyField(char* dst, size_t size, const std::string& text) {
  if (text.size() >= size || text.find('\0') != std::string::npos) return false;
  std::memcpy(dst, text.c_str(), text.size() + 1);
  return true;
}

bool endsWith(const std::string& s, const char* suffix) {
  size_t n = std::strlen(suffix);
  return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

}  // namespace

unsigned namespacesFrom(const tagXmlNameSpace* namespaces, unsigned long count,
                        std::vector<velmora::qoltwire::Namespace>& out) {
  out.clear();
  if (count > 16 || (count && !namespaces)) return PICOTT_E_PARAMETER;
  for (unsigned long i = 0; i < count; ++i) {
    if (!namespaces[i].pPrefix || !namespaces[i].pUri) return PICOTT_E_PARAMETER;
    size_t p = strnlen(namespaces[i].pPrefix, 256), u = strnlen(namespaces[i].pUri, 4096);
    // strnlen gives its limit when it meets no terminator, so prefixes up to 255 bytes and URIs up
    // to 4095 pass.
    if (p == 256 || u == 4096) return PICOTT_E_PARAMETER;
    out.push_back({std::string(namespaces[i].pPrefix, p), std::string(namespaces[i].pUri, u)});
  }
  return 0;
}

// The first URI ending in the vendor path decides: its front part is kept and the common path put
// behind it, so both namespaces share one base. Without a match the default applies.
std::string commonNamespaceFor(const std::vector<velmora::qoltwire::Namespace>& namespaces) {
  for (const auto& ns : namespaces)
    if (endsWith(ns.uri, velmora::qoltwire::kVendorNamespacePath))
      return ns.uri.substr(0, ns.uri.size() - std::strlen(velmora::qoltwire::kVendorNamespacePath)) +
             velmora::qoltwire::kCommonNamespacePath;
  return QOLT_NS_COMMON_URI;
}

unsigned documentFromRecord(const tagCmdSpec& record, velmora::qoltwire::Document& out) {
  try {
    out = velmora::qoltwire::Document{};
    size_t s = strnlen(record.service, sizeof(record.service));
    size_t o = strnlen(record.operation, sizeof(record.operation));
    // A length equal to the array's size means the fixed field has no terminator.
    if (s == sizeof(record.service) || o == sizeof(record.operation)) return PICOTT_E_PARAMETER;
    if (record.paramSetNum && !record.pParamSet) return PICOTT_E_PARAMETER;
    out.service.assign(record.service, s);
    out.operation.assign(record.operation, o);
    RequestReader reader;
    out.params.resize(record.paramSetNum);
    for (uint32_t i = 0; i < record.paramSetNum; ++i)
      if (unsigned r = reader.node(record.pParamSet[i], out.params[i], 1)) return r;
    return 0;
  } catch (const std::bad_alloc&) {
    return PICOTT_E_NO_MEMORY;
  } catch (...) {
    return PICOTT_E_GENERAL;
  }
}

// documentFromRecord turns its own exceptions into codes; the handler here is for allocations made
// while the XML is written.
unsigned xmlFromRecord(const tagCmdSpec& record, const std::vector<velmora::qoltwire::Namespace>& namespaces,
                       std::string& xml) {
  try {
    velmora::qoltwire::Document doc;
    if (unsigned r = documentFromRecord(record, doc)) return r;
    return velmora::qoltwire::writeDocument(doc, commonNamespaceFor(namespaces), namespaces, xml)
               ? 0u
               : unsigned(PICOTT_E_PARAMETER);
  } catch (const std::bad_alloc&) {
    return PICOTT_E_NO_MEMORY;
  }
}

// The source is left empty, so that the block has one owner.
AnswerData::AnswerData(AnswerData&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

AnswerData& AnswerData::operator=(AnswerData&& other) noexcept {
  // A move onto itself would otherwise free the block and then keep no data.
  if (this != &other) {
    std::free(data_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

// After a failure the bytes gathered so far are unchanged.
bool AnswerData::append(const char* bytes, size_t size) {
  if (size == 0) return true;
  // Compared by subtraction because size_ + size could wrap. The check also keeps size_ at or
  // below SIZE_MAX / 2, so the subtraction cannot wrap either.
  if (size > SIZE_MAX / 2 - size_) return false;
  // Adding 5000 bytes to a full 4096 takes the needed 9096, as doubling gives only 8192; adding
  // 100 takes 8192.
  if (size_ + size > capacity_) {
    // Doubling: large blocks are moved by remapping their pages, not by copying them.
    const size_t capacity = std::max({size_ + size, capacity_ * 2, size_t(4096)});
    // Kept apart from data_, since a failed realloc leaves the old block allocated and still
    // needed.
    auto* grown = static_cast<unsigned char*>(std::realloc(data_, capacity));
    if (!grown) return false;
    data_ = grown;
    capacity_ = capacity;
  }
  std::memcpy(data_ + size_, bytes, size);
  size_ += size;
  return true;
}

// The caller gets a malloc block to free, or null when there are no bytes; in that case any
// capacity stays with this object.
unsigned char* AnswerData::release() {
  if (size_ == 0) return nullptr;
  if (size_ < capacity_) {
    // If trimming fails, the larger block is still valid and is handed out as it is.
    if (auto* trimmed = static_cast<unsigned char*>(std::realloc(data_, size_))) data_ = trimmed;
  }
  size_ = capacity_ = 0;
  return std::exchange(data_, nullptr);
}

namespace {

// Collects an answer's parameters as they are read, then lays the whole tree out in one block: the
// node arrays first (the top-level array at its start), then every text. An answer costs one
// allocation however many nodes it has, and freeRecord releases it with one free.
class RecordSink final : public velmora::qoltwire::ParamSink {
 public:
  // Empty again for the next answer, keeping the room its lists took for answers of the usual size
  // (a status answer has some sixty nodes); after a large one they are given back.
  void reset() {
    constexpr size_t kKeptNodes = 512;
    constexpr size_t kKeptTextBytes = 32 * 1024;
    if (nodes_.capacity() > kKeptNodes || attrs_.capacity() > kKeptNodes ||
        childLists_.capacity() > kKeptNodes || open_.size() > 64 || text_.capacity() > kKeptTextBytes) {
      *this = RecordSink{};
      return;
    }
    // open_ is not cleared here, because openParam empties each level before using it again.
    nodes_.clear();
    attrs_.clear();
    childLists_.clear();
    opened_.clear();
    top_.clear();
    text_.clear();
    depth_ = slots_ = 0;
    block_ = texts_ = nullptr;
  }

  void restart() override { reset(); }

  void openParam(std::string_view name, size_t) override {
    // A level is added only when the nesting goes deeper than before; otherwise its list is
    // emptied and reused.
    if (depth_ == open_.size()) open_.emplace_back();
    open_[depth_].clear();
    ++depth_;
    Node& node = nodes_.emplace_back();
    // An index, because growing nodes_ moves the nodes and would leave a pointer dangling.
    opened_.push_back(nodes_.size() - 1);
    node.name = addText(name);
    node.attrFirst = attrs_.size();
    ++slots_;
  }

  // Has to be called before a child is opened: the count goes to the newest node, whose attributes
  // must form one run in attrs_.
  void addAttribute(std::string_view name, std::string_view value) override {
    Text attrName = addText(name);
    attrs_.push_back({attrName, addText(value)});
    ++nodes_.back().attrCount;
    ++slots_;
  }

  // Children close before their parent, so the parent can append their indices as one run. For a
  // node 0 with children 1 and 2, closing it adds {1, 2} to childLists_ and 0 to top_.
  void closeParam(std::string_view value, bool cdata) override {
    std::vector<size_t>& children = open_[depth_ - 1];
    const size_t index = opened_.back();
    opened_.pop_back();
    Node& node = nodes_[index];
    node.value = addText(value);
    node.cdata = cdata;
    node.childFirst = childLists_.size();
    node.childCount = children.size();
    childLists_.insert(childLists_.end(), children.begin(), children.end());
    --depth_;
    (depth_ == 0 ? top_ : open_[depth_ - 1]).push_back(index);
  }

  // The parameters into record (which holds none yet).
  void take(tagCmdSpec& record) {
    if (top_.empty()) return;
    const size_t arrays = slots_ * sizeof(tagXmlElemKeyValue);
    // Checked before the product is used, as it may have wrapped by then; too large an answer
    // counts as out of memory.
    if (slots_ > SIZE_MAX / sizeof(tagXmlElemKeyValue) || text_.size() > SIZE_MAX - arrays)
      throw std::bad_alloc();
    char* block = static_cast<char*>(std::malloc(arrays + text_.size()));
    if (!block) throw std::bad_alloc();
    // From here on slots_ is no longer the total but the next free record, which claim moves
    // forward.
    slots_ = 0;
    block_ = block;
    // The records come first, at malloc's alignment; the texts behind them need none.
    texts_ = block + arrays;
    std::memcpy(texts_, text_.data(), text_.size());
    // Placed first so that the top-level array takes slot 0, the address freeRecord frees.
    tagXmlElemKeyValue* top = place(top_.data(), top_.size());
    record.pParamSet = top;  // the block's start
    record.paramSetNum = uint32_t(top_.size());
  }

 private:
  // An offset, since text_ may move while it grows; textAt turns it into a pointer once the block
  // exists.
  struct Text {
    size_t offset = 0;  // in text_, terminated
  };
  struct Node {
    Text name, value;
    bool cdata = false;
    size_t attrFirst = 0, attrCount = 0;
    size_t childFirst = 0, childCount = 0;
  };
  struct Attr {
    Text name, value;
  };

  Text addText(std::string_view text) {
    Text at{text_.size()};
    text_.append(text);
    text_.push_back('\0');
    return at;
  }

  // Checks no bound: openParam and addAttribute counted one slot for each record that place later
  // claims.
  tagXmlElemKeyValue* claim(size_t count) {
    auto* first = reinterpret_cast<tagXmlElemKeyValue*>(block_ + slots_ * sizeof(tagXmlElemKeyValue));
    slots_ += count;
    return first;
  }

  char* textAt(Text text) { return texts_ + text.offset; }

  // Siblings are claimed together before any goes deeper, as each level must be one array. For a
  // node with one attribute and two children, the node takes slot 0, the attribute slot 1 and the
  // children slots 2 and 3.
  tagXmlElemKeyValue* place(const size_t* indices, size_t count) {
    tagXmlElemKeyValue* array = claim(count);
    for (size_t i = 0; i < count; ++i) {
      const Node& node = nodes_[indices[i]];
      tagXmlElemKeyValue& out = array[i];
      // The block comes from malloc unset; this leaves null pointers and zero counts where a node
      // has no attributes or children.
      out = tagXmlElemKeyValue{};
      out.pName = textAt(node.name);
      out.pValue = textAt(node.value);
      out.cdata = node.cdata ? 1 : 0;
      if (node.attrCount) {
        out.pAttrs = claim(node.attrCount);
        out.attrNum = uint32_t(node.attrCount);
        for (size_t k = 0; k < node.attrCount; ++k) {
          const Attr& attr = attrs_[node.attrFirst + k];
          out.pAttrs[k] = tagXmlElemKeyValue{};
          out.pAttrs[k].pName = textAt(attr.name);
          out.pAttrs[k].pValue = textAt(attr.value);
        }
      }
      if (node.childCount) {
        out.pChildren = place(childLists_.data() + node.childFirst, node.childCount);
        out.childNum = uint32_t(node.childCount);
      }
    }
    return array;
  }

  std::vector<Node> nodes_;  // in the order they were opened
  std::vector<Attr> attrs_;
  std::vector<size_t> childLists_;         // each node's children, as one run
  std::vector<std::vector<size_t>> open_;  // the ended children of each open node, by depth
  std::vector<size_t> opened_;             // the open nodes, innermost last
  std::vector<size_t> top_;
  std::string text_;
  size_t depth_ = 0;
  size_t slots_ = 0;  // node and attribute records
  char* block_ = nullptr;
  char* texts_ = nullptr;
};

// Hands a Document's parameters to the sink as the reader would.
void feed(const std::vector<velmora::qoltwire::Node>& nodes, RecordSink& sink) {
  for (const velmora::qoltwire::Node& node : nodes) {
    sink.openParam(node.name, node.attributes.size());
    for (const auto& [name, value] : node.attributes) sink.addAttribute(name, value);
    feed(node.children, sink);
    sink.closeParam(node.value, node.cdata);
  }
}

}  // namespace

unsigned recordFromDocument(const velmora::qoltwire::Document& doc, AnswerData* appData, tagCmdSpec& out) {
  out = tagCmdSpec{};
  if (!copyField(out.service, sizeof(out.service), doc.service) ||
      !copyField(out.operation, sizeof(out.operation), doc.operation))
    return PICOTT_E_INVALID_RESPONSE;
  try {
    RecordSink sink;
    feed(doc.params, sink);
    sink.take(out);
  } catch (const std::bad_alloc&) {
    freeRecord(out);
    return PICOTT_E_NO_MEMORY;
  }
  // The data is taken last, so that on any failure it stays with the caller's appData.
  if (appData && appData->size() > 0) {
    if (appData->size() > UINT32_MAX) {
      freeRecord(out);
      return PICOTT_E_INVALID_RESPONSE;
    }
    out.appDataSize = uint32_t(appData->size());
    out.pAppData = appData->release();
  }
  return 0;
}

// Pointers and counts are cleared, so a second call frees nothing. The service and operation texts
// stay.
void freeRecord(tagCmdSpec& record) {
  std::free(record.pParamSet);  // the whole tree: see RecordSink
  std::free(record.pAppData);
  record.pParamSet = nullptr;
  record.paramSetNum = 0;
  record.pAppData = nullptr;
  record.appDataSize = 0;
}
// The array itself must come from malloc, like the blocks its records hold.
void freeAnswers(tagCmdSpec* answers, unsigned count) {
  if (!answers) return;
  for (unsigned i = 0; i < count; ++i) freeRecord(answers[i]);
  std::free(answers);
}

AnswerRecord::AnswerRecord(AnswerRecord&& other) noexcept : record_(other.release()) {}

AnswerRecord& AnswerRecord::operator=(AnswerRecord&& other) noexcept {
  if (this != &other) {
    freeRecord(record_);
    record_ = other.release();
  }
  return *this;
}

// Leaves an empty record behind, so ownership of the blocks passes to the caller.
tagCmdSpec AnswerRecord::release() { return std::exchange(record_, tagCmdSpec{}); }

namespace {

// Searches depth first: everything below a node is tried before its next sibling, so a nested
// match can win over a later top-level one.
const tagXmlElemKeyValue* findIn(const tagXmlElemKeyValue* nodes, uint32_t count, const char* name) {
  for (uint32_t i = 0; i < count && nodes; ++i) {
    if (nodes[i].pName && std::strcmp(nodes[i].pName, name) == 0) return &nodes[i];
    if (const tagXmlElemKeyValue* hit = findIn(nodes[i].pChildren, nodes[i].childNum, name)) return hit;
  }
  return nullptr;
}

}  // namespace

ReadAnswer readAnswerRecord(std::string_view text,
                            const std::vector<velmora::qoltwire::Namespace>& namespaces,
                            const velmora::qoltwire::ParseLimits& limits, AnswerRecord& out,
                            std::string* error) {
  out = AnswerRecord{};
  ReadAnswer read;
  std::string service, operation;
  // The thread's sink is used again for each answer: its lists do not grow anew from nothing for
  // every answer. Nothing that runs while it is in use can read another answer on this thread.
  thread_local RecordSink held;
  RecordSink& sink = held;
  // Also clears what an earlier answer left behind when its parsing stopped halfway.
  sink.reset();
  read.parsed = velmora::qoltwire::parseParams(text, namespaces, service, operation, sink, error, limits);
  // out is still the empty record here, since nothing is taken from the sink until parsing has
  // succeeded.
  if (!read.parsed) return read;
  tagCmdSpec& record = out.get();
  sink.take(record);
  if (!copyField(record.service, sizeof(record.service), service) ||
      !copyField(record.operation, sizeof(record.operation), operation)) {
    // The service may have been copied before the operation failed, so both are blanked. The
    // parameters stay in the record, and headerCode tells the caller.
    record.service[0] = record.operation[0] = '\0';
    read.headerCode = PICOTT_E_INVALID_RESPONSE;
  }
  return read;
}

// The result points into the record's block and is valid only until the record is freed.
const tagXmlElemKeyValue* findParam(const tagCmdSpec& record, const char* name) {
  return findIn(record.pParamSet, record.paramSetNum, name);
}

}  // namespace velmora::picott
