#pragma once
// The request channel's message format: an event of the platform's open-application ("oapp") or
// re-open ("rapp") kind with the request it carries, written as a binary property list
//   {"kind": "oapp" | "rapp", "request": {text: text, ...}}  ("request" may be missing: an event
//   without request data), at most kMaxRequestMessageBytes,
// and the receiver's answer {"answer": "accepted" | "ignored" | "refused"}. On the channel each
// goes behind its 4-byte big-endian length (platform/request_channel.h).

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::platform {

using RequestDictionary = std::map<std::string, std::string>;

inline constexpr char kOpenApplicationEvent[] = "oapp";
inline constexpr char kReopenApplicationEvent[] = "rapp";
inline constexpr size_t kMaxRequestMessageBytes = 64 * 1024;

struct RequestEvent {
  std::string kind = kOpenApplicationEvent;
  std::optional<RequestDictionary> request;  // none: the event carries no request data
};

// What a receiver answers once it has read a message.
enum class RequestAnswer { Accepted, Ignored, Refused };
const char* requestAnswerName(RequestAnswer answer);

// The message body (without its length) of an event; empty when it cannot be written (a text
// that is not UTF-8) or is larger than the limit.
std::string encodeRequestMessage(const RequestEvent& event);
// The event of a message body; none, with the reason in error, for anything but a binary
// property list of the form above (another kind, a member that is not a text, an unknown key).
std::optional<RequestEvent> decodeRequestMessage(std::string_view body, std::string* error = nullptr);

}  // namespace velmora::platform
