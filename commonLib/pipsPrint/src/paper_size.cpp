// Paper sizes: the size set on a physical input bin (status answer), what the printer can do
// with one size and the custom size range of an input bin (capability answer).

#include <algorithm>
#include <cstddef>
#include <memory>

#include "capability_filter.h"
#include "local_api.h"

// Reads name, width and height of one bin from a single status answer. Result 10 means that none
// of the three was there, 11 that all three were there but empty; any other mix succeeds with
// whatever could be read.
unsigned int localPPGetCurrentPapersizeInfo(const tagPipsConfig* config, const char* physicalInputbin,
                                            tagPP_PAPERSIZE_INFO* info) {
  if (!config || !physicalInputbin || !info) {
    COMLOG_E(6, "parameter error");
    return 6;
  }
  // Cleared before the request, so a failed communication or a missing element leaves zeros and an
  // empty name, not old contents.
  info->width = 0;
  info->height = 0;
  info->papersize[0] = '\0';

  CResponseFilter filter;
  unsigned result = doCommunication(config, QOLTOP_GET_STATUS, &filter);
  if (result != 0) return result;

  const char* bin = physicalInputbin;
  const char* name = velmora::pipsprint::firstText(filter, "qolt:currentpapersize", "physicalinputbin", bin);
  const char* width =
      velmora::pipsprint::firstText(filter, "qolt:current_papersize_width", "physicalinputbin", bin);
  const char* height =
      velmora::pipsprint::firstText(filter, "qolt:current_papersize_height", "physicalinputbin", bin);
  if (!name && !width && !height) {
    COMLOG_D(10, "not found target tag.");
    return 10;
  }
  // All three must be present for 11. An empty name and width with no height at all go on and end
  // in result 0 with the cleared record.
  if (name && width && height && !name[0] && !width[0] && !height[0]) {
    COMLOG_D(11, "all value empty.");
    return 11;
  }
  if (name) {
    const size_t length = std::strlen(name);
    // The >= keeps one byte for the NUL. This check runs before the numbers are parsed, so width
    // and height are still 0 when it fails.
    if (length >= sizeof(info->papersize)) {
      COMLOG_E(1, "wcscpy_s() failed. papersize[%s]", name);
      return 1;
    }
    std::memcpy(info->papersize, name, length + 1);
  }
  uint32_t value = 0;
  // An empty number is treated like an absent one and leaves the 0 set above.
  if (width && width[0]) {
    if (!admbase::string10_to_uint32(width, &value)) {
      COMLOG_E(8, "string10_to_uint32() failed. papersize_width[%s]", width);
      return 8;
    }
    info->width = value;
  }
  // When this conversion fails, the name and width are already in the record.
  if (height && height[0]) {
    if (!admbase::string10_to_uint32(height, &value)) {
      COMLOG_E(8, "string10_to_uint32() failed. papersize_height[%s]", height);
      return 8;
    }
    info->height = value;
  }
  return 0;
}

namespace {

// One GetCapability into filter, with the messages of the paper-capability exports.
unsigned readCapabilityAnswer(const tagPipsConfig* config, CResponsePrintGetCapabilityFilter* filter) {
  // The sequence only has to live through startAll(); the answer stays in the caller's filter,
  // from which the items are read afterwards.
  std::unique_ptr<CSequence> sequence(CSequenceGenerator::generate(QOLTOP_GET_CAPABILITY, nullptr, false));
  if (!sequence) {
    COMLOG_E(1, "Failted to generate sequence");
    return 1;
  }
  CSimpleRequest request(PP_SERVICE, QOLTOP_GET_CAPABILITY, sequence->getJobDescription(),
                         QOLTSEQ_STEP_START);
  const unsigned result = sequence->startAll(&request, config, filter);
  if (result != 0) COMLOG_E(result, "fail sequence start");
  return result;
}

}  // namespace

// Fills the record from one capability answer: six numeric items through a table, then the list of
// input bins. The record is reset only once the answer has arrived, so a failed request leaves it
// as it was. A later failure can leave it partly filled.
unsigned int localPPGetPapersizeCap(const tagPipsConfig* config, const char* papersize,
                                    tagPP_PAPERSIZE_CAP* cap) {
  if (!config || !papersize || !cap || !papersize[0]) {
    COMLOG_E(6, "Invalid Parameter.");
    return 6;
  }
  CResponsePrintGetCapabilityFilter filter;
  unsigned result = readCapabilityAnswer(config, &filter);
  if (result != 0) return result;
  *cap = tagPP_PAPERSIZE_CAP{};

  using Filter = CResponsePrintGetCapabilityFilter;
  // One numeric field of the record: read fetches it, offset is where it goes, and margins tells
  // whether the four margins or the plain values are copied. The lambdas capture nothing, so they
  // convert to plain function pointers.
  struct Item {
    unsigned (*read)(Filter&, const char*, _t_papercap&);
    size_t offset;
    bool margins;
  };
  const Item items[] = {
      {[](Filter& f, const char* p, _t_papercap& c) { return f.get_papersize_size(p, c); },
       offsetof(tagPP_PAPERSIZE_CAP, papersizeSize), false},
      {[](Filter& f, const char* p, _t_papercap& c) { return f.get_printarea_border(p, c); },
       offsetof(tagPP_PAPERSIZE_CAP, printareaBorder), false},
      {[](Filter& f, const char* p, _t_papercap& c) { return f.get_printarea_borderless(p, c); },
       offsetof(tagPP_PAPERSIZE_CAP, printareaBorderless), false},
      {[](Filter& f, const char* p, _t_papercap& c) { return f.get_printarea_duplex(p, c); },
       offsetof(tagPP_PAPERSIZE_CAP, printareaDuplex), false},
      {[](Filter& f, const char* p, _t_papercap& c) { return f.get_margin_border(p, c); },
       offsetof(tagPP_PAPERSIZE_CAP, marginBorder), true},
      {[](Filter& f, const char* p, _t_papercap& c) { return f.get_margin_borderless(p, c); },
       offsetof(tagPP_PAPERSIZE_CAP, marginBorderless), true},
  };
  // The record is packed and the caller's: fields are written bytewise.
  char* base = reinterpret_cast<char*>(cap);

  bool found = false;
  for (const Item& item : items) {
    // A fresh record for each item keeps numbers of one item from reaching the next.
    _t_papercap papercap;
    result = item.read(filter, papersize, papercap);
    // An item the printer does not give for this size is skipped and its field stays zero; other
    // failures end the call.
    if (result == 10 || result == 11) continue;
    if (result != 0) return result;
    if (item.margins) {
      // The record holds the second, first, fourth and third value of the answer's list.
      const int32_t ordered[4] = {papercap.margins[1], papercap.margins[0], papercap.margins[3],
                                  papercap.margins[2]};
      // An answer of "1,2,3,4" is stored as 2, 1, 4, 3.
      std::memcpy(base + item.offset, ordered, sizeof(ordered));
    } else {
      std::memcpy(base + item.offset, papercap.values, sizeof(papercap.values));
    }
    found = true;
  }

  _t_papercap available;
  result = filter.get_availableinputbin(papersize, available);
  if (result == 0) {
    // A list too long for the field is cut to fit, with the last byte kept for the NUL; this is
    // not an error.
    const size_t length = std::min(available.elementText.size(), sizeof(cap->availableInputbin) - 1);
    std::memcpy(cap->availableInputbin, available.elementText.data(), length);
    cap->availableInputbin[length] = '\0';
    return 0;
  }
  // Without a bin list the call still succeeds if at least one numeric item was found; 10 means
  // nothing was known about this size.
  if (result == 10 || result == 11) return found ? 0 : 10;
  return result;
}

// Width and height ranges are separate elements, and either may be absent. Result 10 can therefore
// come with one of the two ranges already written, while the fields of the missing one keep the
// caller's values.
unsigned int localPPGetCustomPapersizeRange(const tagPipsConfig* config, const char* inputbin,
                                            tagpipsSize* minimum, tagpipsSize* maximum) {
  if (!config || !inputbin || !minimum || !maximum || !inputbin[0]) {
    COMLOG_E(6, "Invalid Parameter.");
    return 6;
  }
  CResponsePrintGetCapabilityFilter filter;
  unsigned result = readCapabilityAnswer(config, &filter);
  if (result != 0) return result;

  _t_papercap width;
  const unsigned widthResult = filter.get_papersize_custom_width(inputbin, width);
  // A missing width does not stop the call, so that the height range can still be delivered.
  if (widthResult != 0 && widthResult != 10) {
    COMLOG_E(widthResult, "Failed to get_papersize_custom_width.");
    return widthResult;
  }
  if (widthResult == 0) {
    minimum->width = width.customWidthMin;
    maximum->width = width.customWidthMax;
  }
  _t_papercap height;
  result = filter.get_papersize_custom_height(inputbin, height);
  if (result != 0) {
    if (result != 10) COMLOG_E(result, "Failed to get_papersize_custom_height.");
    return result;
  }
  minimum->height = height.customHeightMin;
  maximum->height = height.customHeightMax;
  // The height was read if this point is reached; 10 reports that the width was missing.
  return widthResult == 10 ? 10 : 0;
}
