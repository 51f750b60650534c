/*
 * Converts a request event to a binary property list and back. The message is a dictionary with a
 * "kind" and an optional "request" dictionary of texts. encodeRequestMessage reports an event it
 * cannot express by an empty string, whereas decodeRequestMessage checks size, format, keys and
 * value types and gives the first fault it meets as text. Both sides apply the same size limit and
 * the same two kinds.
 */
#include "platform/request_message.h"

#include <cstdlib>
#include <utility>

#include "platform/property_list.h"
#include "platform/utf8.h"

namespace velmora::platform {
namespace {

void setError(std::string* error, const std::string& text) {
  if (error) *error = text;
}

}  // namespace

const char* requestAnswerName(RequestAnswer answer) {
  switch (answer) {
    case RequestAnswer::Accepted: return "accepted";
    case RequestAnswer::Ignored: return "ignored";
    case RequestAnswer::Refused: return "refused";
  }
  // Reached only by a value outside the enumeration, which then counts as a refusal.
  return "refused";
}

std::string encodeRequestMessage(const RequestEvent& event) {
  if (event.kind != kOpenApplicationEvent && event.kind != kReopenApplicationEvent) return {};
  PlistPtr root(plist_new_dict());
  plist_dict_set_item(root.get(), "kind", plist_new_string(event.kind.c_str()));
  // An event without a request and one with an empty request stay distinct: the first has no
  // "request" key, the second an empty dictionary.
  if (event.request) {
    plist_t request = plist_new_dict();
    for (const auto& [key, value] : *event.request) {
      // The property list functions take C strings, so a text such as "a", NUL, "b" would silently
      // arrive as "a".
      if (key.find('\0') != std::string::npos || value.find('\0') != std::string::npos) {
        // Not yet part of root, so it must be freed here; once set as an item below, it is freed
        // with root.
        plist_free(request);
        return {};
      }
      plist_dict_set_item(request, key.c_str(), plist_new_string(value.c_str()));
    }
    plist_dict_set_item(root.get(), "request", request);
  }
  std::string body = serializePropertyList(root.get(), PlistFormat::Binary);
  if (body.size() > kMaxRequestMessageBytes) return {};
  return body;
}

std::optional<RequestEvent> decodeRequestMessage(std::string_view body, std::string* error) {
  if (body.size() > kMaxRequestMessageBytes) {
    setError(error, "message over the limit");
    return std::nullopt;
  }
  // Checked before parsing, so that other property list formats do not reach the parser.
  if (body.size() < 8 || body.substr(0, 8) != "bplist00") {
    setError(error, "not a binary property list");
    return std::nullopt;
  }
  const PlistPtr root = parsePropertyList(std::string(body));
  if (!root || plist_get_node_type(root.get()) != PLIST_DICT) {
    setError(error, "not a readable property list dictionary");
    return std::nullopt;
  }
  RequestEvent event;
  bool sawKind = false;
  plist_dict_iter it = nullptr;
  plist_dict_new_iter(root.get(), &it);
  if (!it) {
    setError(error, "out of memory");
    return std::nullopt;
  }
  std::string fault;
  // The first fault ends this loop and the inner one, and both iterators are still freed on the
  // way out.
  while (fault.empty()) {
    char* rawKey = nullptr;
    plist_t value = nullptr;
    plist_dict_next_item(root.get(), it, &rawKey, &value);
    // A null key marks the end of the dictionary.
    if (!rawKey) break;
    const std::string key(rawKey);
    // The key is a copy that the caller must free; the value still belongs to root.
    std::free(rawKey);
    if (key == "kind") {
      const std::optional<std::string> kind = plistStringValue(value);
      if (!kind || (*kind != kOpenApplicationEvent && *kind != kReopenApplicationEvent))
        fault = "unknown event kind";
      else
        event.kind = *kind;
      sawKind = true;
    } else if (key == "request") {
      if (plist_get_node_type(value) != PLIST_DICT) {
        fault = "request is not a dictionary";
        break;
      }
      RequestDictionary request;
      plist_dict_iter members = nullptr;
      plist_dict_new_iter(value, &members);
      while (members && fault.empty()) {
        char* name = nullptr;
        plist_t member = nullptr;
        plist_dict_next_item(value, members, &name, &member);
        if (!name) break;
        const std::string memberName(name);
        std::free(name);
        const std::optional<std::string> text = plistStringValue(member);
        // A member name that is not UTF-8 shows as "?" in the fault, which keeps the error text
        // itself valid UTF-8.
        if (!text || !isUtf8(*text) || !isUtf8(memberName))
          fault =
              "request member \"" + (isUtf8(memberName) ? memberName : std::string("?")) + "\" is not a text";
        else
          request[memberName] = *text;
      }
      std::free(members);
      event.request = std::move(request);
    } else {
      // One unknown key refuses the whole message instead of being skipped.
      fault = "unknown key in message";
    }
  }
  std::free(it);
  // A fault found earlier keeps its own text.
  if (fault.empty() && !sawKind) fault = "message without event kind";
  if (!fault.empty()) {
    setError(error, fault);
    return std::nullopt;
  }
  return event;
}

}  // namespace velmora::platform
