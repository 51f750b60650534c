#pragma once
// The HTTP side of a simulated printer: reads a command request (POST /qolt, wire_protocol.h) and
// streams the answer's plan back with chunked transfer encoding.

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "fault_plan.h"

namespace velmora::simulator {

struct CommandExchange {
  uint64_t maxRequestBytes = 0;  // whole request body
  // The plan for a command read from the request, with its application data.
  std::function<Plan(const qoltwire::Document& command, const std::string& appData)> plan;
  // Sleeps interruptibly; false when the printer is stopping.
  std::function<bool(std::chrono::milliseconds)> pause;
  const std::atomic<bool>* stopping = nullptr;
};

// Answers one request: 400 for a body that is not a multipart command, 413 for one too large,
// else 200 and the plan's steps.
void serveCommand(const CommandExchange& exchange, const httplib::Request& req, httplib::Response& res,
                  const httplib::ContentReader& reader);

}  // namespace velmora::simulator
