#pragma once
// The root calibration application: it takes a "qelzovc://launch?path=...&params=..." URL (the
// console's, or any link's) or a request handed over on its start-up socket (a calibration
// application's), and starts the target application installed beside it, or hands the request
// to the running one. What runs is chosen only by the request's target, through a fixed list.
// The names in the URL and the request are velmora/calibration_request.h's.

#include <platform/request_channel.h>

#include <optional>
#include <string>
#include <vector>

namespace velmora::tessik {

using platform::RequestDictionary;

// Refused when longer: the largest request fits one channel message.
inline constexpr size_t kMaxLaunchUrlBytes = 128 * 1024;

struct LaunchUrl {
  std::string path;           // the "path" item, which chooses nothing
  RequestDictionary request;  // "params": Base64 of a flat JSON object of texts
};

// A JSON object whose members are all texts; none (with the reason) for anything else.
std::optional<RequestDictionary> requestFromJson(const std::string& text, std::string* error);
// The URL taken apart and checked; none, with the reason, when any part is not as it must be.
std::optional<LaunchUrl> decodeLaunchUrl(const std::string& url, std::string* error);

// The bundle a request's target names: the runner's or the monitor's, "<name>.app"; none for any
// other name.
std::optional<std::string> targetBundleName(const std::string& target);
// What a request from a link may carry to its target: a monitor request keeps only its target
// (a full calibration request reaches the monitor only from the runner, over the channel).
RequestDictionary requestFromLink(const RequestDictionary& request);

struct Timeouts {
  int forwardMs = 5000;  // to a running target
  int launchMs = 15000;  // starting a target until it answers
};

// Hands the request to the target named in it, installed in installFolder: to the running one
// as a re-open event, else by starting it with the request as an open event.
platform::DeliveryResult deliver(const std::string& installFolder, const RequestDictionary& request,
                                 const Timeouts& timeouts = {});

// The application: arguments as main gets them. 0 when the target accepted the request, 1 when
// it was refused or could not be delivered, 2 for wrong arguments.
int run(const std::vector<std::string>& arguments);

}  // namespace velmora::tessik
