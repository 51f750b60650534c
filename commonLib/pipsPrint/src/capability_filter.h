/*
 * Declares the readers that turn a GetCapability answer into data, in two families on top of the
 * generic element filter. The first family is const and writes into a caller's capability record
 * through a pointer that may be null. The second is not const and fills a _t_papercap passed by
 * reference, looked up by a paper size or an input bin. The free functions at the end cut single
 * numbers out of separated text such as that held in _t_papercap.
 */
#pragma once
// Readers of the GetCapability answer: the items of PPGetCapabilityInfo, then the
// paper-capability readers of PPGetPapersizeCap and PPGetCustomPapersizeRange.

#include <string>

#include "simple_element_filter.h"

// What one paper-capability reader found: the pair, and the numbers parsed from its text.
struct _t_papercap {
  std::string attributeValue;
  std::string elementText;
  // The numbers start at zero, so a zero may mean that no reader has stored a value yet.
  uint32_t values[2] = {0, 0};
  uint32_t customWidthMin = 0, customWidthMax = 0;
  uint32_t customHeightMin = 0, customHeightMax = 0;
  // Margins are signed, unlike the sizes above, so they can hold values below zero.
  int32_t margins[4] = {0, 0, 0, 0};
};

class CResponsePrintGetCapabilityFilter : public CSimpleElementFilter {
 public:
  // These readers are called through member pointers in the capability table. Being virtual, they
  // still dispatch to an override when the filter is of a derived class.
  virtual unsigned get_inputbin(tagPPCapabilityInfo* info) const;
  virtual unsigned get_physical_inputbin(tagPPCapabilityInfo* info) const;
  virtual unsigned get_inputbin_logicalname(tagPPCapabilityInfo* info) const;
  virtual unsigned get_physical_inputbin_logicalname(tagPPCapabilityInfo* info) const;
  virtual unsigned get_inputbin_id(tagPPCapabilityInfo* info) const;
  virtual unsigned get_physical_inputbin_id(tagPPCapabilityInfo* info) const;
  virtual unsigned get_roll_media_width(tagPPCapabilityInfo* info) const;
  // manualOnly narrows the list to sizes with a manual bin, but just when the answer also lists a
  // roll bin. The resulting list can be empty.
  virtual unsigned get_papersize(tagPPCapabilityInfo* info, bool manualOnly) const;

  virtual unsigned get_papercap(const char* name, const char* element, const char* attribute,
                                _t_papercap& papercap);
  virtual unsigned get_papersize_size(const char* papersize, _t_papercap& papercap);
  virtual unsigned get_printarea_border(const char* papersize, _t_papercap& papercap);
  virtual unsigned get_printarea_borderless(const char* papersize, _t_papercap& papercap);
  virtual unsigned get_printarea_duplex(const char* papersize, _t_papercap& papercap);
  virtual unsigned get_margin_border(const char* papersize, _t_papercap& papercap);
  virtual unsigned get_margin_borderless(const char* papersize, _t_papercap& papercap);
  virtual unsigned get_papersize_custom_width(const char* inputbin, _t_papercap& papercap);
  virtual unsigned get_papersize_custom_height(const char* inputbin, _t_papercap& papercap);
  virtual unsigned get_availableinputbin(const char* papersize, _t_papercap& papercap);

 private:
  unsigned readTwoValues(const char* papersize, const char* element, _t_papercap& papercap);
  unsigned readFourMargins(const char* papersize, const char* element, _t_papercap& papercap);
  // The bounds are separate references, so the caller picks which pair of fields receives them,
  // such as the width or the height limits.
  unsigned readRange(const char* inputbin, const char* element, uint32_t& minimum, uint32_t& maximum,
                     _t_papercap& papercap);
};

// Value number index (from 0) of text split at separator, as decimal: 6 null text, 8 missing
// piece or not a number.
unsigned getSeparatedValue(const char* text, unsigned int index, char separator, unsigned int& value);
// Writes to a signed int, which suits margins, where the function above writes an unsigned one.
unsigned getSeparatedSignedValue(const char* text, unsigned int index, char separator, int& value);
