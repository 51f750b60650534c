/*
 * Turns a command and its service answer into a Plan, the ordered steps of delays and bytes that
 * the HTTP exchange streams. planAnswer lays out interim parts, the final response, application
 * data and the closing boundary, and bends that sequence to suit a fault. planNoAnswer and
 * planHttpStatus need no service answer at all. The parts of a plan share the boundary made when
 * it is created, which the exchange also announces in the Content-Type.
 */
#include "fault_plan.h"

#include "qoltwire/multipart.h"
#include "qoltwire/wire_protocol.h"
#include "velmora/qolt_transport.h"

namespace velmora::simulator {
namespace {

using qoltwire::Document;
using qoltwire::Node;

// 300 MiB, or 314,572,800 bytes, for an Oversized fault whose own size is 0.
constexpr uint64_t kDefaultOversizeBytes = 300ull << 20;

std::string write(const Document& doc) {
  std::string out, error;
  if (!qoltwire::writeDocument(doc, QOLT_NS_COMMON_URI, {{QOLT_NS_VENDOR_PREFIX, QOLT_NS_VENDOR_URI}}, out,
                               &error)) {
    // A handler produced a value XML cannot carry: answer NG rather than a broken document.
    Document ng;
    // Service and operation are carried over, so the NG still answers the command that was asked.
    ng.service = doc.service;
    ng.operation = doc.operation;
    ng.params = {Node("qolt:response", "NG"), Node("qolt:response_detail", "ParameterError")};
    qoltwire::writeDocument(ng, QOLT_NS_COMMON_URI, {}, out);
  }
  return out;
}

std::string answerDocument(const Document& request, const ServiceAnswer& answer, const std::string& jobId) {
  Document doc;
  doc.service = request.service;
  doc.operation = request.operation + qoltwire::kAnswerOperationSuffix;
  doc.params.emplace_back("qolt:response", answer.ok ? "OK" : "NG");
  // The detail goes out with NG alone, and an empty job id is left out; the service's own values
  // follow these in either case.
  if (!answer.ok) doc.params.emplace_back("qolt:response_detail", answer.detail);
  if (!jobId.empty()) doc.params.emplace_back("qolt:jobID", jobId);
  doc.params.insert(doc.params.end(), answer.params.begin(), answer.params.end());
  return write(doc);
}

std::string part(const std::string& boundary, const char* name, const std::string& body, const char* type) {
  // The opening declares the body's length, so the body has to be complete before the part is
  // built.
  return qoltwire::partOpen(boundary, name, type, body.size()) + body + std::string(qoltwire::partClose());
}

// Holds just the given values under the answer's operation name; qolt:response is left to the
// final answer.
std::string interimPart(const std::string& boundary, const Document& command, std::vector<Node> params) {
  Document doc;
  doc.service = command.service;
  doc.operation = command.operation + qoltwire::kAnswerOperationSuffix;
  doc.params = std::move(params);
  return part(boundary, qoltwire::kPartInterim, write(doc), qoltwire::kXmlContentType);
}

std::string finalParts(const std::string& boundary, const Document& command, const ServiceAnswer& answer,
                       const std::string& jobId) {
  std::string bytes = part(boundary, qoltwire::kPartResponse, answerDocument(command, answer, jobId),
                           qoltwire::kXmlContentType);
  if (!answer.appData.empty())
    bytes += part(boundary, qoltwire::kPartAppData, answer.appData, qoltwire::kBinaryContentType);
  return bytes;
}

// The rest of a followed answer: its interim answers as the printer's state gives them, then the
// final answer with the values it ends on.
Step followedStep(const std::string& boundary, const Document& command, const ServiceAnswer& answer,
                  const std::string& jobId, const FollowAnswer& follow, unsigned firstDelayMs) {
  // The exchange runs this one step again for as long as produce returns true, waiting nextDelayMs
  // in between, and moves on once it returns false.
  Step step{firstDelayMs, false, {}};
  ServiceAnswer final = answer;
  // planAnswer has already queued the interims as steps of their own.
  final.interims.clear();
  step.produce = [boundary, command, final, jobId, follow](std::string& bytes,
                                                           unsigned& nextDelayMs) mutable {
    std::vector<Node> params;
    if (follow(params, nextDelayMs)) {
      bytes = interimPart(boundary, command, std::move(params));
      return true;
    }
    // The values from the last follow call replace those the handler put in the answer, while its
    // result, detail and application data stay.
    final.params = std::move(params);
    bytes = finalParts(boundary, command, final, jobId);
    return false;
  };
  return step;
}

}  // namespace

Plan planNoAnswer(const Fault& fault) {
  Plan plan{qoltwire::makeBoundary(), {}};
  Step stall;
  stall.delayMs = fault.delayMs;
  // A delay of 0 means stalling for as long as the exchange allows; 1500 waits 1.5 seconds. Either
  // way the connection is then dropped with nothing sent.
  stall.stallForever = fault.delayMs == 0;
  stall.drop = true;
  plan.steps.push_back(stall);
  return plan;
}

Plan planHttpStatus(const Fault& fault) {
  Plan plan{qoltwire::makeBoundary(), {}};
  // The exchange sends a status other than 200 by itself, so the plan needs no steps.
  plan.httpStatus = fault.status;
  return plan;
}

Plan planAnswer(const Document& command, const ServiceAnswer& answer, const std::string& jobId,
                const Fault* fault, const FollowAnswer& follow) {
  Plan plan{qoltwire::makeBoundary(), {}};
  const std::string& b = plan.boundary;
  // A Delay fault is charged once, to whichever step comes first: with interims at 100 and 200 ms
  // and a fault of 500, they wait 600 and 200, and the final answer keeps its own delay.
  unsigned firstDelay = fault && fault->kind == FaultKind::Delay ? fault->delayMs : 0;
  for (const InterimAnswer& interim : answer.interims) {
    plan.steps.push_back({interim.delayMs + firstDelay, false, interimPart(b, command, interim.params)});
    firstDelay = 0;
  }
  // Under any other fault the followed answer is skipped, and the code below builds a single final
  // answer for the fault to act on.
  if (follow && (!fault || fault->kind == FaultKind::Delay)) {
    plan.steps.push_back(
        followedStep(b, command, answer, jobId, follow, answer.followed.firstDelayMs + firstDelay));
    // The closing boundary is a separate step because the one before it may run many times.
    plan.steps.push_back({0, false, qoltwire::bodyClose(b)});
    return plan;
  }
  std::string finalDoc = answerDocument(command, answer, jobId);
  Step final{answer.finalDelayMs + firstDelay, false, {}};
  // Just the XML is broken: the part built below declares the length of this text, so the
  // multipart framing still holds.
  if (fault && fault->kind == FaultKind::Malformed)
    finalDoc = "<?xml version=\"1.0\"?>\n<cmd><qolt:contents><broken";
  if (fault && fault->kind == FaultKind::Drop) {
    // Half of the answer, then the connection goes.
    std::string whole = part(b, qoltwire::kPartResponse, finalDoc, qoltwire::kXmlContentType);
    // A 400-byte part is cut to 200 bytes, short of the length its header declares, and no closing
    // boundary follows.
    final.bytes = whole.substr(0, whole.size() / 2);
    final.drop = true;
    plan.steps.push_back(std::move(final));
    return plan;
  }
  final.bytes = part(b, qoltwire::kPartResponse, finalDoc, qoltwire::kXmlContentType);
  if (!answer.appData.empty())
    final.bytes += part(b, qoltwire::kPartAppData, answer.appData, qoltwire::kBinaryContentType);
  plan.steps.push_back(std::move(final));
  // The normal response goes out whole first; the oversized application data comes after it.
  if (fault && fault->kind == FaultKind::Oversized) {
    uint64_t size = fault->bytes ? fault->bytes : kDefaultOversizeBytes;
    // The declared length and the filler count are the same number. The exchange generates the
    // filler in blocks while sending, so the plan never holds it in memory.
    Step filler{0, false, qoltwire::partOpen(b, qoltwire::kPartAppData, qoltwire::kBinaryContentType, size),
                size};
    plan.steps.push_back(std::move(filler));
    // A step sends its bytes ahead of its filler, so the end of the part needs a step of its own.
    plan.steps.push_back({0, false, std::string(qoltwire::partClose())});
  }
  plan.steps.push_back({0, false, qoltwire::bodyClose(b)});
  return plan;
}

}  // namespace velmora::simulator
