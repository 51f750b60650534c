#pragma once
// The node handles made while writing a document, given back on every way out.

#include <vector>

#include "XMLParser/XmlParser.h"

class CXmlNodeHandles {
 public:
  explicit CXmlNodeHandles(CXmlParser& parser) : parser_(parser) {}
  ~CXmlNodeHandles() {
    for (void* node : nodes_) parser_.DeleteNode(node);
  }
  CXmlNodeHandles(const CXmlNodeHandles&) = delete;
  CXmlNodeHandles& operator=(const CXmlNodeHandles&) = delete;
  void* keep(void* node) {
    if (node) nodes_.push_back(node);
    return node;
  }

 private:
  CXmlParser& parser_;
  std::vector<void*> nodes_;
};
