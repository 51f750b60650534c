// "print" GetCapability: input bins and physical input bins with their logical names and ids,
// custom size ranges, roll media widths, the paper sizes with their areas, margins and the input
// bins that take them, and vendor texts.

#include "print_profile.h"
#include "simulator/service_registry.h"

namespace velmora::simulator::print {
namespace {

// Turns one bin list into a joined name element followed by per-bin elements that carry the bin's
// name in the given attribute. The element and attribute names are parameters because logical and
// physical bins share this code but are told apart in the answer.
void addBins(const nlohmann::json& bins, const char* listElement, const char* attribute,
             const char* idElement, std::vector<Node>& params) {
  // An absent or empty list adds nothing at all, not even an empty name list.
  if (bins.empty()) return;
  params.emplace_back(listElement, joinedNames(bins, "name"));
  for (const nlohmann::json& bin : bins) {
    // value() throws on anything that is not an object, so stray entries are passed over first.
    if (!bin.is_object()) continue;
    const std::string name = text(bin.value("name", nlohmann::json()));
    if (bin.contains("logical_name"))
      params.push_back(attributed("qolt:inputbin_logical_name", attribute, name, text(bin["logical_name"])));
    if (bin.contains("id")) params.push_back(attributed(idElement, attribute, name, text(bin["id"])));
    if (bin.contains("custom_width"))
      params.push_back(attributed("qolt:papersize_custom_width", attribute, name, text(bin["custom_width"])));
    if (bin.contains("custom_height"))
      params.push_back(
          attributed("qolt:papersize_custom_height", attribute, name, text(bin["custom_height"])));
  }
}

void addPaperSizes(const nlohmann::json& sizes, std::vector<Node>& params) {
  if (sizes.empty()) return;
  params.emplace_back("qolt:papersize", joinedNames(sizes, "name"));
  // The table order is the order of the elements within one paper size. The loops below emit all
  // fields of A4, say, before the first field of the next size.
  const std::pair<const char*, const char*> fields[] = {
      {"size", "qolt:papersize_size"},
      {"printarea_border", "qolt:printarea_border"},
      {"printarea_borderless", "qolt:printarea_borderless"},
      {"printarea_duplex", "qolt:printarea_duplex"},
      {"margin_border", "qolt:margin_border"},
      {"margin_borderless", "qolt:margin_borderless"},
      {"available", "qolt:availableinputbin"},
  };
  for (const nlohmann::json& size : sizes) {
    if (!size.is_object()) continue;
    const std::string name = text(size.value("name", nlohmann::json()));
    for (const auto& [key, element] : fields) {
      // An absent key leaves its element out; a key holding null still yields the element, with
      // empty text.
      if (size.contains(key)) params.push_back(attributed(element, "papersize", name, text(size[key])));
    }
  }
}

void getCapability(const ServiceRequest&, ServiceContext& ctx, ServiceAnswer& answer) {
  const nlohmann::json& state = ctx.serviceState;
  addBins(list(state, "inputbins"), "qolt:inputbin", "inputbin", "qolt:inputbinid", answer.params);
  addBins(list(state, "physical_inputbins"), "qolt:physicalinputbin", "physicalinputbin",
          "qolt:physicalinputbinid", answer.params);
  if (state.contains("roll_media_width"))
    answer.add("qolt:roll_media_width", text(state["roll_media_width"]));
  addPaperSizes(list(state, "papersizes"), answer.params);
  if (state.contains("capability_texts") && state["capability_texts"].is_object()) {
    // Names go out as they stand, with no "qolt:" put in front, so each profile key must carry its
    // own prefix, as in "qolt:dryingtime_between_pages".
    for (const auto& [name, value] : state["capability_texts"].items()) answer.add(name, text(value));
  }
  appendRawNodes(answer.params, state.value("extra_capability", nlohmann::json::array()));
}

const ServiceRegistration capabilityRegistration("print", "GetCapability", getCapability);

}  // namespace
}  // namespace velmora::simulator::print
