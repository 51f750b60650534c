#pragma once
// The calibration request hand-off between the applications of one user: the platform's
// open-application and re-open events, carried over a per-user Unix socket.
//
// Every application that receives requests serves one socket named after it,
// <channel folder>/<name>.sock, made 0600 in a folder of its own that only the user can enter
// (0700, $XDG_RUNTIME_DIR/velmora-requests, else <temporary folder>/requests). Whoever connects
// must run as the same user (SO_PEERCRED), and a client talks only to a server of its own user.
// One connection carries one message and its answer:
//   message: 4-byte big-endian length, then a binary property list
//            {"kind": "oapp" | "rapp", "request": {text: text, ...}}  ("request" may be missing:
//            an event without request data), at most kMaxRequestMessageBytes;
//   answer:  4-byte big-endian length, then a binary property list {"answer": "accepted" |
//            "ignored" | "refused"}.
// A newly started application gets its first request over an inherited socket whose number is
// its argument "--request-fd=N", with the same message and answer; started without it, it was
// started by hand. Nothing here blocks longer than the time-out it is given.
//
// The channel's parts: the message format (platform/request_message.h), the receiving side
// (platform/request_server.h) and the sending side (platform/request_client.h); this header
// gives all three with what they share.

#include <string>

#include "platform/request_client.h"
#include "platform/request_message.h"
#include "platform/request_server.h"

namespace velmora::platform {

inline constexpr char kRequestDescriptorArgument[] = "--request-fd=";

// True for a name a channel may have: 1 to 64 characters of a-z A-Z 0-9 . _ -, not "." or "..".
bool isValidChannelName(const std::string& name);

// The channel folder, created 0700 when missing; empty, with the reason in error, when it is not
// a real folder owned by the user that nobody else may enter.
std::string requestChannelDirectory(std::string* error = nullptr);

}  // namespace velmora::platform
