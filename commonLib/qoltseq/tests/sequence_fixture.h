#pragma once
// The fixture of the sequence tests: the fake transport beside the test, an IPv4 connection record,
// one run of a sequence and the operations that reached the transport.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "picott/fake_transport.h"
#include "qoltseq/sequence.h"

namespace velmora::qoltseq::test {

using namespace velmora::picott::test;  // the fake transport

class Sequences : public ::testing::Test {
 protected:
  void script(json steps) { fake.script({{"steps", steps}}); }

  // Runs one sequence of type for service; filter owned by the test.
  unsigned run(E_QOLTOP_TYPE type, const char* service, const tagPipsConfig& config, CResponseFilter& filter,
               E_QOLTSEQ_STEP step = QOLTSEQ_STEP_BODY,
               const std::function<void(CSequence&, CRequest&)>& prepare = {}) {
    std::unique_ptr<CSequence> sequence(CSequenceGenerator::generate(type, nullptr, false));
    EXPECT_NE(sequence, nullptr);
    CSimpleRequest request(service, type, sequence->getJobDescription(), step);
    if (prepare) prepare(*sequence, request);
    return sequence->startAll(&request, &config, &filter);
  }

  std::vector<std::string> operations() const {
    std::vector<std::string> ops;
    for (const json& c : fake.commands()) ops.push_back(c["operation"]);
    return ops;
  }

  tagPipsConfig ipv4 = makeConfig(PIPS_PORT_IPV4);
  FakeTransport fake;
};

}  // namespace velmora::qoltseq::test
