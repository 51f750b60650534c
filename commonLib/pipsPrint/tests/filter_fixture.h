#pragma once
// Links an answer tree written as an XML fragment to a filter, without any transport.

#include <memory>
#include <string>

#include "answer_tree.h"

namespace velmora::pipsprint::test {

template <class Filter>
class Linked {
 public:
  explicit Linked(const std::string& fragment, bool nullTexts = false)
      : m_tree(std::make_unique<AnswerTree>(fragment, nullTexts)) {
    m_filter.linkResponse(m_tree->record(), 1, nullptr);
  }
  ~Linked() { m_filter.unlinkResponse(); }

  Filter& operator*() { return m_filter; }
  Filter* operator->() { return &m_filter; }

 private:
  std::unique_ptr<AnswerTree> m_tree;
  Filter m_filter;
};

}  // namespace velmora::pipsprint::test
