/*
 * Takes one command-line argument, turns it into a request and has a target application act on it,
 * reporting the outcome as an exit code. run accepts either a socket descriptor, whose request
 * goes on unchanged, or a URL, which first passes through decodeLaunchUrl, requestFromJson and
 * requestFromLink. Both ways meet in deliver, which tries a running target before starting one.
 * The decoding functions signal failure by an empty optional and a reason text, which run prints
 * to standard error.
 */
#include "tessik/launch.h"

#include <platform/base64.h>
#include <platform/bundle.h>
#include <platform/folders.h>
#include <platform/paths.h>
#include <platform/url_text.h>
#include <velmora/calibration_request.h>

#include <cctype>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace velmora::tessik {
namespace {

namespace key = velmora::calibrationrequest;

constexpr int kStartUpReadMs = 5000;

// The line is passed as an argument, not as the format, so percent signs in a message are printed
// as they are.
void report(const std::string& line) { std::fprintf(stderr, "Tessik: %s\n", line.c_str()); }

// Only text is lowered, so prefix must already be in lower case: "ABc" matches "ab", but nothing
// matches "Ab". The cast keeps bytes above 127 from reaching tolower as negative values, which it
// does not allow.
bool startsWithIgnoringCase(const std::string& text, const std::string& prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  return true;
}

}  // namespace

std::optional<RequestDictionary> requestFromJson(const std::string& text, std::string* error) {
  auto fail = [&](const std::string& why) -> std::optional<RequestDictionary> {
    if (error) *error = why;
    return std::nullopt;
  };
  nlohmann::json document;
  try {
    // A flat object only: nothing nested is ever built.
    document =
        nlohmann::json::parse(text, [](int depth, nlohmann::json::parse_event_t event, nlohmann::json&) {
          // The outermost object or array is reported at depth 0, so {"a":"b"} passes, while
          // {"a":{}} throws as soon as the inner brace opens.
          if (depth > 0 && (event == nlohmann::json::parse_event_t::object_start ||
                            event == nlohmann::json::parse_event_t::array_start))
            throw std::invalid_argument("a member is not a text");
          // False would make the parser drop the element and carry on, so a bad member has to
          // throw instead.
          return true;
        });
  } catch (const std::invalid_argument& e) {
    return fail(e.what());
  } catch (const nlohmann::json::exception& e) {
    return fail(std::string("params is not JSON: ") + e.what());
  }
  // A bare number or a flat array such as ["a"] gets through the callback and stops here.
  if (!document.is_object()) return fail("params is not a JSON object");
  RequestDictionary request;
  for (const auto& [key, value] : document.items()) {
    // Numbers, booleans and null open nothing nested, so {"a":1} is caught only at this point.
    if (!value.is_string()) return fail("member \"" + key + "\" is not a text");
    request[key] = value.get<std::string>();
  }
  return request;
}

std::optional<LaunchUrl> decodeLaunchUrl(const std::string& url, std::string* error) {
  auto fail = [&](const std::string& why) -> std::optional<LaunchUrl> {
    if (error) *error = why;
    return std::nullopt;
  };
  if (url.size() > kMaxLaunchUrlBytes) return fail("URL too long");
  const std::string prefix = key::kLaunchUrlBase;
  if (!startsWithIgnoringCase(url, prefix)) return fail("not a " + prefix + " URL");
  std::string rest = url.substr(prefix.size());
  // One slash may stand between the base and the query: "/?" and "?" are both accepted, "//?"
  // fails the next check.
  if (!rest.empty() && rest[0] == '/') rest.erase(0, 1);
  if (rest.empty() || rest[0] != '?') return fail("URL without query");
  // This looks at the text before percent decoding, so a "%23" inside a value is not taken for a
  // fragment.
  if (rest.find('#') != std::string::npos) return fail("URL with a fragment");
  const std::optional<platform::QueryItems> items = platform::decodeQuery(rest.substr(1), kMaxLaunchUrlBytes);
  if (!items) return fail("broken percent escape in the query");
  std::optional<std::string> path;
  std::optional<std::string> params;
  for (const auto& [name, value] : *items) {
    if (name == key::kPathItem || name == key::kParamsItem) {
      std::optional<std::string>& slot = name == key::kPathItem ? path : params;
      // The slot counts as filled even by an empty value, so a second item is refused then too.
      // Items with other names are skipped, repeated or not.
      if (slot) return fail("query item \"" + name + "\" given twice");
      slot = value;
    }
  }
  if (!params) return fail("URL without params");
  const std::optional<std::string> json = platform::base64Decode(*params);
  if (!json) return fail("params is not Base64");
  std::string why;
  std::optional<RequestDictionary> request = requestFromJson(*json, &why);
  if (!request) return fail(why);
  return LaunchUrl{path.value_or(std::string()), std::move(*request)};
}

// The comparison is exact, including case, so request text becomes part of a bundle path only when
// it equals one of the two constants.
std::optional<std::string> targetBundleName(const std::string& target) {
  if (target != key::kRunnerTarget && target != key::kMonitorTarget) return std::nullopt;
  return target + ".app";
}

// A request without a target, or with an unknown one, comes back unchanged; deliver is where it
// gets refused.
RequestDictionary requestFromLink(const RequestDictionary& request) {
  const auto target = request.find(key::kTargetApp);
  if (target != request.end() && target->second == key::kMonitorTarget)
    return {{key::kTargetApp, key::kMonitorTarget}};
  return request;
}

platform::DeliveryResult deliver(const std::string& installFolder, const RequestDictionary& request,
                                 const Timeouts& timeouts) {
  platform::DeliveryResult result;
  const auto target = request.find(key::kTargetApp);
  const std::optional<std::string> bundle =
      target == request.end() ? std::nullopt : targetBundleName(target->second);
  if (!bundle) {
    result.error = target == request.end()
                       ? std::string("request without ") + key::kTargetApp
                       : std::string("unknown ") + key::kTargetApp + " \"" + target->second + "\"";
    return result;
  }
  platform::RequestEvent event{platform::kReopenApplicationEvent, request};
  result = platform::sendRequest(target->second, event, timeouts.forwardMs);
  // Only NotServing leads on to a launch. A delivered request, whatever its answer, and every
  // other failure end here, so the target is not started a second time for them.
  if (result.status != platform::DeliveryResult::Status::NotServing) return result;
  event.kind = platform::kOpenApplicationEvent;
  return platform::launchApplication(platform::appendingPathComponent(installFolder, *bundle), event,
                                     timeouts.launchMs);
}

int run(const std::vector<std::string>& arguments) {
  // The applications it starts are installed beside its own bundle.
  const std::string installFolder = platform::localApplicationsDirectory();
  // Only as the one argument: a URL never passes for a start-up socket.
  const std::optional<int> descriptor =
      arguments.size() == 2 ? platform::requestDescriptorFromArguments({arguments[1]}) : std::nullopt;
  // With any other argument count the descriptor is empty, and control falls through to the usage
  // check below.
  if (descriptor) {
    // A calibration application's request, over the checked start-up socket: passed on whole.
    std::string error;
    const std::optional<platform::RequestEvent> event =
        platform::receiveRequest(*descriptor, kStartUpReadMs, &error);
    // error is the reason only when there is no event; an event that lacks a request needs its own
    // text.
    if (!event || !event->request) {
      report("request refused: " + (event ? std::string("no request data") : error));
      platform::answerRequest(*descriptor, platform::RequestAnswer::Refused, 1000);
      return 1;
    }
    const platform::DeliveryResult result = deliver(installFolder, *event->request);
    // The target's answer counts only after a delivery; without one the sender is told Refused.
    const platform::RequestAnswer answer = result.status == platform::DeliveryResult::Status::Delivered
                                               ? result.answer
                                               : platform::RequestAnswer::Refused;
    if (result.status != platform::DeliveryResult::Status::Delivered)
      report("request not delivered: " + result.error);
    platform::answerRequest(*descriptor, answer, 1000);
    return answer == platform::RequestAnswer::Accepted ? 0 : 1;
  }
  if (arguments.size() != 2) {
    report(std::string("usage: Tessik ") + key::kLaunchUrlBase + "?" + key::kPathItem + "=...&" +
           key::kParamsItem + "=...");
    return 2;
  }
  std::string error;
  const std::optional<LaunchUrl> url = decodeLaunchUrl(arguments[1], &error);
  if (!url) {
    report("launch URL refused: " + error);
    return 1;
  }
  // Unlike the socket branch, the request is cut down by requestFromLink first.
  const platform::DeliveryResult result = deliver(installFolder, requestFromLink(url->request));
  if (result.status != platform::DeliveryResult::Status::Delivered) {
    report("request not delivered: " + result.error);
    return 1;
  }
  // Delivered means only that the target answered, so a different answer is still reported and
  // gives exit code 1.
  if (result.answer != platform::RequestAnswer::Accepted)
    report(std::string("request ") + platform::requestAnswerName(result.answer) + " by its target");
  return result.answer == platform::RequestAnswer::Accepted ? 0 : 1;
}

}  // namespace velmora::tessik
