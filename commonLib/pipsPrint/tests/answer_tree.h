#pragma once
// Answer trees for filter tests, written as XML fragments: every top-level element of the
// fragment becomes one top-level node of a single answer record. Names keep their prefixes.

#include <deque>
#include <string>
#include <vector>

#include "velmora/qolt_transport.h"

namespace velmora::pipsprint::test {

class AnswerTree {
 public:
  // fragment: elements with the prefixes qolt and vzq (declared for it). An element's value is
  // its own text; with nullTexts, an element without text gets a null value.
  explicit AnswerTree(const std::string& fragment, bool nullTexts = false);
  AnswerTree(const AnswerTree&) = delete;
  AnswerTree& operator=(const AnswerTree&) = delete;

  tagCmdSpec* record() { return &m_record; }

 private:
  char* keep(const std::string& text);
  tagXmlElemKeyValue* newArray(size_t count);
  void fill(tagXmlElemKeyValue* out, void* element);

  bool m_nullTexts;
  std::deque<std::string> m_texts;
  std::deque<std::vector<tagXmlElemKeyValue>> m_arrays;
  tagCmdSpec m_record{};
};

}  // namespace velmora::pipsprint::test
