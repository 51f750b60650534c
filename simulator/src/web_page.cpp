/*
 * Builds a printer's status page as one HTML string from its profile, passing the profile's texts
 * through htmlEscape on the way.
 */
#include "web_page.h"

namespace velmora::simulator {
namespace {

// Works in a single pass, so the ampersand of a replacement is not escaped again. Bytes of
// multi-byte UTF-8 characters match none of the cases and pass through unchanged.
std::string htmlEscape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

std::string webPage(const PrinterProfile& p) {
  std::string services;
  // Only the service names are shown, not their states; without services the list stays empty.
  for (const auto& [name, state] : p.services.items()) services += "<li>" + htmlEscape(name) + "</li>";
  // The key is tested before it is read because operator[] on a const json object requires it to
  // exist. A missing or non-text status shows as idle.
  std::string status = p.state.is_object() && p.state.contains("status") && p.state["status"].is_string()
                           ? p.state["status"].get<std::string>()
                           : "idle";
  return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + htmlEscape(p.model) + " " +
         htmlEscape(p.name) + "</title></head><body>\n<h1>" + htmlEscape(p.model) +
         "</h1>\n<table>\n<tr><th>Name</th><td>" + htmlEscape(p.name) +
         "</td></tr>\n<tr><th>Serial number</th><td>" + htmlEscape(p.serial) +
         "</td></tr>\n<tr><th>MAC address</th><td>" + htmlEscape(p.mac) +
         "</td></tr>\n<tr><th>Firmware</th><td>" + htmlEscape(p.firmware) +
         "</td></tr>\n<tr><th>Location</th><td>" + htmlEscape(p.location) +
         "</td></tr>\n<tr><th>Status</th><td>" + htmlEscape(status) +
         "</td></tr>\n</table>\n<h2>Services</h2><ul>" + services + "</ul>\n</body></html>\n";
}

}  // namespace velmora::simulator
