#include "tessik/launch.h"

#include <platform/bundle.h>
#include <platform/folders.h>
#include <platform/paths.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace velmora::tessik {
namespace {

constexpr int kStartUpReadMs = 5000;

void report(const std::string& line) { std::fprintf(stderr, "Tessik: %s\n", line.c_str()); }

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

int base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

bool startsWithIgnoringCase(const std::string& text, const std::string& prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  return true;
}

}  // namespace

std::optional<std::string> percentDecode(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;
    const int high = hexValue(text[i + 1]);
    const int low = hexValue(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return out;
}

std::optional<std::string> base64Decode(const std::string& text) {
  if (text.empty() || text.size() % 4 != 0) return std::nullopt;
  size_t padding = 0;
  if (text[text.size() - 1] == '=') ++padding;
  if (text[text.size() - 2] == '=') ++padding;
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    uint32_t group = 0;
    for (size_t j = 0; j < 4; ++j) {
      const char c = text[i + j];
      int value = base64Value(c);
      if (c == '=' && last && j >= 4 - padding) value = 0;
      if (value < 0) return std::nullopt;
      group = (group << 6) | static_cast<uint32_t>(value);
    }
    const size_t bytes = last ? 3 - padding : 3;
    // The bits a padded group leaves unused must be zero: one text has one encoding.
    if (last && padding > 0 && (group & ((1u << (8 * padding)) - 1)) != 0) return std::nullopt;
    for (size_t b = 0; b < bytes; ++b) out += static_cast<char>((group >> (16 - 8 * b)) & 0xFF);
  }
  return out;
}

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
          if (depth > 0 && (event == nlohmann::json::parse_event_t::object_start ||
                            event == nlohmann::json::parse_event_t::array_start))
            throw std::invalid_argument("a member is not a text");
          return true;
        });
  } catch (const std::invalid_argument& e) {
    return fail(e.what());
  } catch (const nlohmann::json::exception& e) {
    return fail(std::string("params is not JSON: ") + e.what());
  }
  if (!document.is_object()) return fail("params is not a JSON object");
  RequestDictionary request;
  for (const auto& [key, value] : document.items()) {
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
  const std::string prefix = "qelzovc://launch";
  if (!startsWithIgnoringCase(url, prefix)) return fail("not a qelzovc://launch URL");
  std::string rest = url.substr(prefix.size());
  if (!rest.empty() && rest[0] == '/') rest.erase(0, 1);
  if (rest.empty() || rest[0] != '?') return fail("URL without query");
  if (rest.find('#') != std::string::npos) return fail("URL with a fragment");
  const std::string query = rest.substr(1);
  std::optional<std::string> path;
  std::optional<std::string> params;
  size_t begin = 0;
  while (begin <= query.size()) {
    size_t end = query.find('&', begin);
    if (end == std::string::npos) end = query.size();
    const std::string item = query.substr(begin, end - begin);
    begin = end + 1;
    if (item.empty()) continue;
    const size_t equals = item.find('=');
    const std::optional<std::string> name = percentDecode(item.substr(0, equals));
    const std::optional<std::string> value =
        percentDecode(equals == std::string::npos ? std::string() : item.substr(equals + 1));
    if (!name || !value) return fail("broken percent escape in the query");
    if (*name == "path" || *name == "params") {
      std::optional<std::string>& slot = *name == "path" ? path : params;
      if (slot) return fail("query item \"" + *name + "\" given twice");
      slot = *value;
    }
  }
  if (!params) return fail("URL without params");
  const std::optional<std::string> json = base64Decode(*params);
  if (!json) return fail("params is not Base64");
  std::string why;
  std::optional<RequestDictionary> request = requestFromJson(*json, &why);
  if (!request) return fail(why);
  return LaunchUrl{path.value_or(std::string()), std::move(*request)};
}

std::optional<std::string> targetBundleName(const std::string& targetapp) {
  if (targetapp == "qelztk") return std::string("qelztk.app");
  if (targetapp == "qelztkcm") return std::string("qelztkcm.app");
  return std::nullopt;
}

RequestDictionary requestFromLink(const RequestDictionary& request) {
  const auto target = request.find("targetapp");
  if (target != request.end() && target->second == "qelztkcm") return {{"targetapp", "qelztkcm"}};
  return request;
}

platform::DeliveryResult deliver(const std::string& installFolder, const RequestDictionary& request,
                                 const Timeouts& timeouts) {
  platform::DeliveryResult result;
  const auto target = request.find("targetapp");
  const std::optional<std::string> bundle =
      target == request.end() ? std::nullopt : targetBundleName(target->second);
  if (!bundle) {
    result.error = target == request.end() ? "request without targetapp"
                                           : "unknown targetapp \"" + target->second + "\"";
    return result;
  }
  platform::RequestEvent event{platform::kReopenApplicationEvent, request};
  result = platform::sendRequest(target->second, event, timeouts.forwardMs);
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
  if (descriptor) {
    // A calibration application's request, over the checked start-up socket: passed on whole.
    std::string error;
    const std::optional<platform::RequestEvent> event =
        platform::receiveRequest(*descriptor, kStartUpReadMs, &error);
    if (!event || !event->request) {
      report("request refused: " + (event ? std::string("no request data") : error));
      platform::answerRequest(*descriptor, platform::RequestAnswer::Refused, 1000);
      return 1;
    }
    const platform::DeliveryResult result = deliver(installFolder, *event->request);
    const platform::RequestAnswer answer = result.status == platform::DeliveryResult::Status::Delivered
                                               ? result.answer
                                               : platform::RequestAnswer::Refused;
    if (result.status != platform::DeliveryResult::Status::Delivered)
      report("request not delivered: " + result.error);
    platform::answerRequest(*descriptor, answer, 1000);
    return answer == platform::RequestAnswer::Accepted ? 0 : 1;
  }
  if (arguments.size() != 2) {
    report("usage: Tessik qelzovc://launch?path=...&params=...");
    return 2;
  }
  std::string error;
  const std::optional<LaunchUrl> url = decodeLaunchUrl(arguments[1], &error);
  if (!url) {
    report("launch URL refused: " + error);
    return 1;
  }
  const platform::DeliveryResult result = deliver(installFolder, requestFromLink(url->request));
  if (result.status != platform::DeliveryResult::Status::Delivered) {
    report("request not delivered: " + result.error);
    return 1;
  }
  if (result.answer != platform::RequestAnswer::Accepted)
    report(std::string("request ") + platform::requestAnswerName(result.answer) + " by its target");
  return result.answer == platform::RequestAnswer::Accepted ? 0 : 1;
}

}  // namespace velmora::tessik
