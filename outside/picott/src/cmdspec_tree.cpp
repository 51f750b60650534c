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
constexpr size_t kMaxRequestNodes = 1000000;
constexpr size_t kMaxText = 64u << 20;

struct RequestReader {
  size_t nodes = 0;

  unsigned text(const char* p, std::string& out) {
    if (!p) return out.clear(), 0;
    size_t n = strnlen(p, kMaxText + 1);
    if (n > kMaxText) return PICOTT_E_PARAMETER;
    out.assign(p, n);
    return 0;
  }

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

bool copyField(char* dst, size_t size, const std::string& text) {
  if (text.size() >= size || text.find('\0') != std::string::npos) return false;
  std::memcpy(dst, text.c_str(), text.size() + 1);
  return true;
}

char* duplicate(const std::string& text) {
  char* p = static_cast<char*>(std::malloc(text.size() + 1));
  if (p) std::memcpy(p, text.c_str(), text.size() + 1);
  return p;
}

void freeNodeContents(tagXmlElemKeyValue& n) {
  std::free(n.pName);
  std::free(n.pValue);
  for (uint32_t i = 0; i < n.attrNum && n.pAttrs; ++i) {
    std::free(n.pAttrs[i].pName);
    std::free(n.pAttrs[i].pValue);
  }
  std::free(n.pAttrs);
  for (uint32_t i = 0; i < n.childNum && n.pChildren; ++i) freeNodeContents(n.pChildren[i]);
  std::free(n.pChildren);
  n = tagXmlElemKeyValue{};
}

// Builds into zeroed records; on failure what was built stays reachable for freeNodeContents.
bool buildNode(const velmora::qoltwire::Node& in, tagXmlElemKeyValue& out) {
  if (!(out.pName = duplicate(in.name)) || !(out.pValue = duplicate(in.value))) return false;
  out.cdata = in.cdata ? 1 : 0;
  if (!in.attributes.empty()) {
    out.pAttrs =
        static_cast<tagXmlElemKeyValue*>(std::calloc(in.attributes.size(), sizeof(tagXmlElemKeyValue)));
    if (!out.pAttrs) return false;
    out.attrNum = uint32_t(in.attributes.size());
    for (size_t i = 0; i < in.attributes.size(); ++i)
      if (!(out.pAttrs[i].pName = duplicate(in.attributes[i].first)) ||
          !(out.pAttrs[i].pValue = duplicate(in.attributes[i].second)))
        return false;
  }
  if (!in.children.empty()) {
    out.pChildren =
        static_cast<tagXmlElemKeyValue*>(std::calloc(in.children.size(), sizeof(tagXmlElemKeyValue)));
    if (!out.pChildren) return false;
    out.childNum = uint32_t(in.children.size());
    for (size_t i = 0; i < in.children.size(); ++i)
      if (!buildNode(in.children[i], out.pChildren[i])) return false;
  }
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
    if (p == 256 || u == 4096) return PICOTT_E_PARAMETER;
    out.push_back({std::string(namespaces[i].pPrefix, p), std::string(namespaces[i].pUri, u)});
  }
  return 0;
}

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

AnswerData::AnswerData(AnswerData&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

AnswerData& AnswerData::operator=(AnswerData&& other) noexcept {
  if (this != &other) {
    std::free(data_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

bool AnswerData::append(const char* bytes, size_t size) {
  if (size == 0) return true;
  if (size > SIZE_MAX / 2 - size_) return false;
  if (size_ + size > capacity_) {
    // Doubling: large blocks are moved by remapping their pages, not by copying them.
    const size_t capacity = std::max({size_ + size, capacity_ * 2, size_t(4096)});
    auto* grown = static_cast<unsigned char*>(std::realloc(data_, capacity));
    if (!grown) return false;
    data_ = grown;
    capacity_ = capacity;
  }
  std::memcpy(data_ + size_, bytes, size);
  size_ += size;
  return true;
}

unsigned char* AnswerData::release() {
  if (size_ == 0) return nullptr;
  if (size_ < capacity_) {
    if (auto* trimmed = static_cast<unsigned char*>(std::realloc(data_, size_))) data_ = trimmed;
  }
  size_ = capacity_ = 0;
  return std::exchange(data_, nullptr);
}

unsigned recordFromDocument(const velmora::qoltwire::Document& doc, AnswerData* appData, tagCmdSpec& out) {
  out = tagCmdSpec{};
  if (!copyField(out.service, sizeof(out.service), doc.service) ||
      !copyField(out.operation, sizeof(out.operation), doc.operation))
    return PICOTT_E_INVALID_RESPONSE;
  if (!doc.params.empty()) {
    out.pParamSet =
        static_cast<tagXmlElemKeyValue*>(std::calloc(doc.params.size(), sizeof(tagXmlElemKeyValue)));
    if (!out.pParamSet) return PICOTT_E_NO_MEMORY;
    out.paramSetNum = uint32_t(doc.params.size());
    for (size_t i = 0; i < doc.params.size(); ++i) {
      if (!buildNode(doc.params[i], out.pParamSet[i])) {
        freeRecord(out);
        return PICOTT_E_NO_MEMORY;
      }
    }
  }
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

void freeRecord(tagCmdSpec& record) {
  for (uint32_t i = 0; i < record.paramSetNum && record.pParamSet; ++i) freeNodeContents(record.pParamSet[i]);
  std::free(record.pParamSet);
  std::free(record.pAppData);
  record.pParamSet = nullptr;
  record.paramSetNum = 0;
  record.pAppData = nullptr;
  record.appDataSize = 0;
}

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

tagCmdSpec AnswerRecord::release() { return std::exchange(record_, tagCmdSpec{}); }

namespace {

char* duplicateOrThrow(std::string_view text) {
  char* p = static_cast<char*>(std::malloc(text.size() + 1));
  if (!p) throw std::bad_alloc();
  std::memcpy(p, text.data(), text.size());
  p[text.size()] = '\0';
  return p;
}

// Builds the answer's node arrays as the parameters are read. What is built stays reachable from
// here until take(), so that a failed or abandoned parse frees all of it.
class RecordSink final : public velmora::qoltwire::ParamSink {
 public:
  ~RecordSink() {
    for (size_t d = 0; d < depth_; ++d) freeNodeContents(open_[d]);
    for (std::vector<tagXmlElemKeyValue>& list : children_)
      for (tagXmlElemKeyValue& node : list) freeNodeContents(node);
    for (tagXmlElemKeyValue& node : top_) freeNodeContents(node);
  }

  void openParam(std::string_view name, size_t attributeCount) override {
    if (depth_ == open_.size()) {
      open_.emplace_back();
      children_.emplace_back();
    }
    tagXmlElemKeyValue& node = open_[depth_];
    node = tagXmlElemKeyValue{};
    ++depth_;  // reachable for the destructor from here on
    node.pName = duplicateOrThrow(name);
    if (attributeCount > 0) {
      node.pAttrs = static_cast<tagXmlElemKeyValue*>(std::calloc(attributeCount, sizeof(tagXmlElemKeyValue)));
      if (!node.pAttrs) throw std::bad_alloc();
      node.attrNum = uint32_t(attributeCount);  // the unfilled ones stay zero
    }
    attributes_ = 0;
  }

  void addAttribute(std::string_view name, std::string_view value) override {
    tagXmlElemKeyValue& node = open_[depth_ - 1];
    if (attributes_ >= node.attrNum) throw std::bad_alloc();  // more than announced: the parse stops
    tagXmlElemKeyValue& attr = node.pAttrs[attributes_++];
    attr.pName = duplicateOrThrow(name);
    attr.pValue = duplicateOrThrow(value);
  }

  void closeParam(std::string_view value, bool cdata) override {
    tagXmlElemKeyValue& node = open_[depth_ - 1];
    node.pValue = duplicateOrThrow(value);
    node.cdata = cdata ? 1 : 0;
    std::vector<tagXmlElemKeyValue>& children = children_[depth_ - 1];
    if (!children.empty()) {
      node.pChildren =
          static_cast<tagXmlElemKeyValue*>(std::malloc(children.size() * sizeof(tagXmlElemKeyValue)));
      if (!node.pChildren) throw std::bad_alloc();
      std::memcpy(node.pChildren, children.data(), children.size() * sizeof(tagXmlElemKeyValue));
      node.childNum = uint32_t(children.size());
      children.clear();
    }
    std::vector<tagXmlElemKeyValue>& siblings = depth_ == 1 ? top_ : children_[depth_ - 2];
    siblings.reserve(siblings.size() + 1);  // may throw: the node is still reachable as open
    siblings.push_back(node);
    node = tagXmlElemKeyValue{};
    --depth_;
  }

  // The top-level parameters into record (which holds none yet).
  void take(tagCmdSpec& record) {
    if (top_.empty()) return;
    record.pParamSet =
        static_cast<tagXmlElemKeyValue*>(std::malloc(top_.size() * sizeof(tagXmlElemKeyValue)));
    if (!record.pParamSet) throw std::bad_alloc();
    std::memcpy(record.pParamSet, top_.data(), top_.size() * sizeof(tagXmlElemKeyValue));
    record.paramSetNum = uint32_t(top_.size());
    top_.clear();
  }

 private:
  std::vector<tagXmlElemKeyValue> open_;                   // the open parameters, by depth
  std::vector<std::vector<tagXmlElemKeyValue>> children_;  // the ended children of each
  std::vector<tagXmlElemKeyValue> top_;
  size_t depth_ = 0;
  uint32_t attributes_ = 0;  // of the innermost open parameter
};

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
  RecordSink sink;
  read.parsed = velmora::qoltwire::parseParams(text, namespaces, service, operation, sink, error, limits);
  if (!read.parsed) return read;
  tagCmdSpec& record = out.get();
  sink.take(record);
  if (!copyField(record.service, sizeof(record.service), service) ||
      !copyField(record.operation, sizeof(record.operation), operation)) {
    record.service[0] = record.operation[0] = '\0';
    read.headerCode = PICOTT_E_INVALID_RESPONSE;
  }
  return read;
}

const tagXmlElemKeyValue* findParam(const tagCmdSpec& record, const char* name) {
  return findIn(record.pParamSet, record.paramSetNum, name);
}

}  // namespace velmora::picott
