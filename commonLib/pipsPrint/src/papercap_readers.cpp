// Paper-capability readers of the GetCapability answer: one pair per paper size or input bin,
// whose text holds separated numbers.

#include "capability_filter.h"
#include "value_lists.h"

namespace {

// Piece number index of text split at separator, or null when there is none.
bool separatedPiece(const char* text, unsigned int index, char separator, std::string* piece) {
  std::vector<std::string> pieces;
  admbase::split(text, separator, pieces);
  // Indexes count from 0, so two pieces allow index 0 and 1 and index 2 fails.
  if (index >= pieces.size()) {
    COMLOG_E(8, "Failed to separate value. (%s) %u", text, index);
    return false;
  }
  *piece = pieces[index];
  return true;
}

}  // namespace

// Takes one unsigned number out of a separated text: "2100,2970" with index 1 and ',' gives 2970.
// A missing piece and a piece that is no number both give 8, and value is written only on success.
unsigned getSeparatedValue(const char* text, unsigned int index, char separator, unsigned int& value) {
  if (!text) {
    COMLOG_E(6, "Invalid Parameter");
    return 6;
  }
  std::string piece;
  if (!separatedPiece(text, index, separator, &piece)) return 8;
  uint32_t parsed = 0;
  if (!admbase::string10_to_uint32(piece.c_str(), &parsed)) {
    COMLOG_E(8, "Failed to string10_to_int32 (%s)", piece.c_str());
    return 8;
  }
  value = parsed;
  return 0;
}

// Works like getSeparatedValue() but with the signed parser, so a margin may be negative: "-5,10"
// with index 0 gives -5.
unsigned getSeparatedSignedValue(const char* text, unsigned int index, char separator, int& value) {
  if (!text) {
    COMLOG_E(6, "Invalid Parameter");
    return 6;
  }
  std::string piece;
  if (!separatedPiece(text, index, separator, &piece)) return 8;
  int32_t parsed = 0;
  if (!admbase::string10_to_int32(piece.c_str(), &parsed)) {
    COMLOG_E(8, "Failed to string10_to_int32 (%s)", piece.c_str());
    return 8;
  }
  value = parsed;
  return 0;
}

// Finds the first pair whose attribute equals name exactly and keeps both its texts in papercap. A
// pair with an empty or null text still gives 0 with an empty elementText; 10 means that no pair
// has this name. The numeric readers below build on this and parse elementText.
unsigned CResponsePrintGetCapabilityFilter::get_papercap(const char* name, const char* element,
                                                         const char* attribute, _t_papercap& papercap) {
  if (!name || !element || !attribute) {
    COMLOG_E(1, "Invalid parameter.");
    return 1;
  }
  ELEMENT_ATTRIBUTE_PAIR* pairs = nullptr;
  unsigned int count = 0;
  // The pairs go in every case, also when keeping a text throws.
  struct Release {
    // References, not copies: the guard is built while pairs is null and count is 0, and must see
    // what the call below stores there.
    ELEMENT_ATTRIBUTE_PAIR*& pairs;
    unsigned int& count;
    ~Release() { releaseElementAttributePair(pairs, count); }
  } release{pairs, count};
  unsigned r = get_element_attribute_1pair(element, attribute, &pairs, count, true);
  // Result 11 goes on, because a list with an empty text in it can still hold the pair wanted
  // here.
  if (r != 0 && r != 11) return r;
  for (unsigned int i = 0; pairs && i < count; ++i) {
    if (pairs[i].pAttribute && std::strcmp(pairs[i].pAttribute, name) == 0) {
      papercap.attributeValue = pairs[i].pAttribute;
      // The text is copied into papercap because the guard releases the pairs on return.
      papercap.elementText = pairs[i].pElement ? pairs[i].pElement : "";
      return 0;
    }
  }
  return 10;
}

// Reads "2100,2970" as values[0] = 2100 and values[1] = 2970; pieces after the second are ignored.
// If the second number is bad, values[0] has already been set, so papercap counts only when the
// result is 0.
unsigned CResponsePrintGetCapabilityFilter::readTwoValues(const char* papersize, const char* element,
                                                          _t_papercap& papercap) {
  unsigned r = get_papercap(papersize, element, "papersize", papercap);
  if (r != 0) return r;
  // Points into papercap.elementText, which must not be changed while the numbers are being read.
  const char* text = papercap.elementText.c_str();
  for (unsigned int i = 0; i < 2; ++i) {
    unsigned int value = 0;
    r = getSeparatedValue(text, i, ',', value);
    if (r != 0) return r;
    papercap.values[i] = value;
  }
  return 0;
}

// Keeps the margins in the order of the answer; localPPGetPapersizeCap() rearranges them for its
// record. Fewer than four pieces give 8, with the margins read before that already stored.
unsigned CResponsePrintGetCapabilityFilter::readFourMargins(const char* papersize, const char* element,
                                                            _t_papercap& papercap) {
  unsigned r = get_papercap(papersize, element, "papersize", papercap);
  if (r != 0) return r;
  const char* text = papercap.elementText.c_str();
  for (unsigned int i = 0; i < 4; ++i) {
    int value = 0;
    r = getSeparatedSignedValue(text, i, ',', value);
    if (r != 0) return r;
    papercap.margins[i] = value;
  }
  return 0;
}

// Splits at ':' instead of ',', so "100:500" gives minimum 100 and maximum 500. The callers pass
// fields of the same papercap as minimum and maximum; that works because get_papercap() sets only
// the two texts.
unsigned CResponsePrintGetCapabilityFilter::readRange(const char* inputbin, const char* element,
                                                      uint32_t& minimum, uint32_t& maximum,
                                                      _t_papercap& papercap) {
  unsigned r = get_papercap(inputbin, element, "inputbin", papercap);
  if (r != 0) return r;
  const char* text = papercap.elementText.c_str();
  unsigned int low = 0, high = 0;
  r = getSeparatedValue(text, 0, ':', low);
  // The second number is read only if the first was good, so r keeps the first failure. Both
  // outputs are set together, after both numbers were parsed.
  if (r == 0) r = getSeparatedValue(text, 1, ':', high);
  if (r != 0) return r;
  minimum = low;
  maximum = high;
  return 0;
}

// Width and height here are unsigned, so a text with a minus sign is not a valid size.
unsigned CResponsePrintGetCapabilityFilter::get_papersize_size(const char* papersize, _t_papercap& papercap) {
  return readTwoValues(papersize, "qolt:papersize_size", papercap);
}

unsigned CResponsePrintGetCapabilityFilter::get_printarea_border(const char* papersize,
                                                                 _t_papercap& papercap) {
  return readTwoValues(papersize, "qolt:printarea_border", papercap);
}

unsigned CResponsePrintGetCapabilityFilter::get_printarea_borderless(const char* papersize,
                                                                     _t_papercap& papercap) {
  return readTwoValues(papersize, "qolt:printarea_borderless", papercap);
}

unsigned CResponsePrintGetCapabilityFilter::get_printarea_duplex(const char* papersize,
                                                                 _t_papercap& papercap) {
  return readTwoValues(papersize, "qolt:printarea_duplex", papercap);
}

// The margin items use the signed reader, unlike the print areas above.
unsigned CResponsePrintGetCapabilityFilter::get_margin_border(const char* papersize, _t_papercap& papercap) {
  return readFourMargins(papersize, "qolt:margin_border", papercap);
}

unsigned CResponsePrintGetCapabilityFilter::get_margin_borderless(const char* papersize,
                                                                  _t_papercap& papercap) {
  return readFourMargins(papersize, "qolt:margin_borderless", papercap);
}

// Looked up by input bin, not by paper size, as is the height below; each fills its own pair of
// fields, so one papercap could hold both ranges.
unsigned CResponsePrintGetCapabilityFilter::get_papersize_custom_width(const char* inputbin,
                                                                       _t_papercap& papercap) {
  return readRange(inputbin, "qolt:papersize_custom_width", papercap.customWidthMin, papercap.customWidthMax,
                   papercap);
}

unsigned CResponsePrintGetCapabilityFilter::get_papersize_custom_height(const char* inputbin,
                                                                        _t_papercap& papercap) {
  return readRange(inputbin, "qolt:papersize_custom_height", papercap.customHeightMin,
                   papercap.customHeightMax, papercap);
}

// The text is handed on whole in elementText, without splitting or parsing, so an empty list also
// gives 0.
unsigned CResponsePrintGetCapabilityFilter::get_availableinputbin(const char* papersize,
                                                                  _t_papercap& papercap) {
  return get_papercap(papersize, "qolt:availableinputbin", "papersize", papercap);
}
