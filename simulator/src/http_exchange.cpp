#include "http_exchange.h"

#include <algorithm>
#include <memory>

#include "qoltwire/multipart.h"
#include "qoltwire/wire_protocol.h"
#include "velmora/qolt_transport.h"

namespace velmora::simulator {
namespace {

constexpr size_t kMaxCommandBytes = 4u << 20;
constexpr auto kLongestStall = std::chrono::minutes(10);

// Collects the parts of a request body: the command document and the concatenated data.
class RequestCollector : public qoltwire::PartHandler {
 public:
  explicit RequestCollector(uint64_t maxData) : maxData_(maxData) {}
  bool onPartBegin(const qoltwire::PartInfo& part) override {
    current_ = part.name == qoltwire::kPartCommand   ? Target::Command
               : part.name == qoltwire::kPartAppData ? Target::Data
                                                     : Target::Ignore;
    if (current_ == Target::Command) {
      if (haveCommand || part.length > kMaxCommandBytes) return tooLarge = true, false;
      haveCommand = true;
      command.reserve(size_t(part.length));
    } else if (current_ == Target::Data) {
      if (appData.size() + part.length > maxData_) return tooLarge = true, false;
      appData.reserve(appData.size() + size_t(part.length));
    }
    return true;
  }
  bool onPartData(const char* data, size_t size) override {
    if (current_ == Target::Command) command.append(data, size);
    if (current_ == Target::Data) appData.append(data, size);
    return true;
  }
  bool onPartEnd() override { return true; }

  bool haveCommand = false;
  bool tooLarge = false;
  std::string command;
  std::string appData;

 private:
  enum class Target { Command, Data, Ignore };
  uint64_t maxData_;
  Target current_ = Target::Ignore;
};

}  // namespace

void serveCommand(const CommandExchange& exchange, const httplib::Request& req, httplib::Response& res,
                  const httplib::ContentReader& reader) {
  std::string boundary = qoltwire::boundaryFromContentType(req.get_header_value("Content-Type"));
  if (boundary.empty()) {
    res.status = 400;
    res.set_content("expected a multipart/mixed body\n", "text/plain");
    return;
  }
  RequestCollector collector(exchange.maxRequestBytes);
  qoltwire::DecoderLimits limits;
  limits.maxPartBytes = exchange.maxRequestBytes;
  qoltwire::MultipartDecoder decoder(boundary, collector, limits);
  reader([&](const char* data, size_t size) {
    auto status = decoder.feed(data, size);
    return status == qoltwire::MultipartDecoder::Status::NeedMore ||
           status == qoltwire::MultipartDecoder::Status::Done;
  });
  if (collector.tooLarge) {
    res.status = 413;
    return;
  }
  qoltwire::Document cmd;
  std::string error;
  if (decoder.status() != qoltwire::MultipartDecoder::Status::Done || !collector.haveCommand ||
      !qoltwire::parseDocument(collector.command, {{QOLT_NS_VENDOR_PREFIX, QOLT_NS_VENDOR_URI}}, cmd,
                               &error)) {
    res.status = 400;
    res.set_content("malformed command: " + (error.empty() ? decoder.error() : error) + "\n", "text/plain");
    return;
  }
  auto plan = std::make_shared<Plan>(exchange.plan(cmd, collector.appData));
  auto next = std::make_shared<size_t>(0);
  res.status = 200;
  res.set_chunked_content_provider(
      qoltwire::multipartContentType(plan->boundary),
      [pause = exchange.pause, stopping = exchange.stopping, plan, next](size_t, httplib::DataSink& sink) {
        if (*next >= plan->steps.size()) {
          sink.done();
          return true;
        }
        const Step& step = plan->steps[(*next)++];
        if (step.stallForever && !pause(kLongestStall)) return false;
        if (step.delayMs && !pause(std::chrono::milliseconds(step.delayMs))) return false;
        if (!step.bytes.empty() && !sink.write(step.bytes.data(), step.bytes.size())) return false;
        static const std::string filler(64 * 1024, 'x');
        for (uint64_t left = step.fillerBytes; left > 0;) {
          size_t n = size_t(std::min<uint64_t>(left, filler.size()));
          if (*stopping || !sink.write(filler.data(), n)) return false;
          left -= n;
        }
        return !step.drop;
      });
}

}  // namespace velmora::simulator
