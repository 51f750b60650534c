// Everything a reading of a document hands back, in the order it was handed over, so that the
// plain reader and libxml2 can be held side by side.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "libxml_reading.h"
#include "qoltwire/command_document.h"

namespace velmora::qoltwire::test {

// Turns one reading of a document into a value that can be compared with ==. readDocument() hands
// the parser a RecordingSink, which writes each callback as a line of text into the Reading's
// events, while verdict, error, service and operation are stored beside them. The two routes get
// the same arguments, so a difference between two Readings of one text comes from the readers.
struct Reading {
  bool parsed = false;
  std::string error, service, operation;
  std::vector<std::string> events;

  bool operator==(const Reading&) const = default;
};

class RecordingSink final : public ParamSink {
 public:
  // Keeps a reference, so the vector has to outlive the sink.
  explicit RecordingSink(std::vector<std::string>& events) : events_(events) {}
  void openParam(std::string_view name, size_t attributes) override {
    events_.push_back("open " + std::string(name) + " " + std::to_string(attributes));
  }
  void addAttribute(std::string_view name, std::string_view value) override {
    events_.push_back("attribute " + std::string(name) + "=" + std::string(value));
  }
  void closeParam(std::string_view value, bool cdata) override {
    events_.push_back("close " + std::string(value) + (cdata ? " (cdata)" : ""));
  }
  // Empties the list, so events of a reading that was given up do not stand before those of the
  // one that replaces it.
  void restart() override { events_.clear(); }

 private:
  std::vector<std::string>& events_;
};

inline Reading readDocument(std::string_view text, bool libxml2Only, const std::vector<Namespace>& namespaces,
                            const ParseLimits& limits = {}) {
  Reading r;
  RecordingSink sink(r.events);
  r.parsed = libxml2Only ? detail::parseParamsWithLibxml2(text, namespaces, r.service, r.operation, sink,
                                                          &r.error, limits)
                         : parseParams(text, namespaces, r.service, r.operation, sink, &r.error, limits);
  return r;
}

}  // namespace velmora::qoltwire::test
