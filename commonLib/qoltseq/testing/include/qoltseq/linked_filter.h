#pragma once
// Answers linked to a response filter for one test, without a transport or a session (so the
// answers stay the test's), and unlinked before they go.

#include "picott/fake_transport.h"
#include "qoltseq/response_filter.h"

namespace velmora::qoltseq::test {

// Links answers to a filter the test holds.
struct LinkedAnswers {
  LinkedAnswers(CResponseFilter& f, const velmora::picott::test::json& answers) : filter(f), set(answers) {
    filter.linkResponse(set.get(), set.size(), nullptr);
  }
  ~LinkedAnswers() { filter.unlinkResponse(); }
  LinkedAnswers(const LinkedAnswers&) = delete;
  LinkedAnswers& operator=(const LinkedAnswers&) = delete;

  CResponseFilter& filter;
  velmora::picott::test::AnswerSet set;
};

// A filter of its own with the answers linked to it.
template <class Filter>
struct LinkedFilter {
  explicit LinkedFilter(const velmora::picott::test::json& answers) : linked(filter, answers) {}

  Filter filter;
  LinkedAnswers linked;  // after the filter: unlinked before the filter goes
};

}  // namespace velmora::qoltseq::test
