// The default RGB print quality of one combination of print colour mode, borderless setting and
// print purpose, found by walking the HMI tree from its root.

#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "admbase/admbase.h"
#include "comlog/comlog.h"
#include "hmi_param.h"
#include "hmi_parser.h"
#include "media_codes.h"
#include "xmlpxdWrapper/xmlpxd_wrapper.h"

using velmora::pipsmedia::ScopedDocument;
using velmora::pipsmedia::ScopedNode;
using velmora::pipsmedia::ScopedNodeList;

using namespace velmora::pipsmedia::codes;

// Checks the parent's comma-separated list first and only then looks for the child, so a setting
// that is not offered gives kAbsent even if a matching child exists. A typeText that itself
// contains a comma, such as "color,monochrome", equals no single field and is therefore never
// available.
unsigned CHmiParser::GetTargetElement(void* parent, const char* availableName, const char* typeText,
                                      const char* childName, void** element) const {
  if (!parent || !availableName || !typeText || !childName || !element) return kBadArgument;
  std::string offered;
  if (unsigned status = GetElementValueInElementByXPath(parent, availableName, offered); status != kDone) {
    return status;
  }
  std::vector<std::string> fields;
  admbase::split(offered, ',', fields);
  bool available = false;
  for (const std::string& field : fields) available = available || strcasecmp(field.c_str(), typeText) == 0;
  if (!available) {
    COMLOG_E(kAbsent, "pType[%s] is not available.", typeText);
    return kAbsent;
  }
  // The type texts come from the setting maps, never from the document or the caller.
  for (const char* type : {typeText, "all"}) {
    // The exact type is tried before "all", so a specific child wins over the general one. Only
    // kAbsent moves on to the next try; several matches count as a failure, because the choice
    // would be ambiguous.
    char xpath[1024] = {};
    if (snprintfMac(xpath, sizeof xpath, "%s[@%s = \"%s\"]", childName, "type", type) < 0) return kFailure;
    ScopedNodeList found(*this);
    const unsigned status = GetNodesInElement(parent, xpath, found.nodes, found.count);
    if (status == kAbsent) continue;
    if (status != kDone || found.count != 1) return kFailure;
    *element = found.take(0);
    return kDone;
  }
  return kFailure;
}

// Turns the three settings into names, then descends one level per setting and reads the default
// at the last one. For colorMode 1, borderless 1 and purpose 1 the path is printcolormode "color",
// borderlessprint "OFF", print_purpose "photo".
unsigned CHmiParser::GetDefaultPrintQuality(const char* path, unsigned int colorMode, unsigned int borderless,
                                            unsigned int purpose, unsigned int* quality) const {
  if (!path || !quality || !m_pXml) {
    COMLOG_E(kParameterError, "parameter error");
    return kParameterError;
  }
  std::string colorText, borderlessText, purposeText;
  CPrintColorModeParam().ConvertIntToString(static_cast<unsigned short>(colorMode), colorText);
  CBorderlessPrintParam().ConvertIntToString(static_cast<unsigned short>(borderless), borderlessText);
  CPrintPurposeParam().ConvertIntToString(static_cast<unsigned short>(purpose), purposeText);
  if (::access(path, R_OK) != 0) {
    COMLOG_E(static_cast<unsigned>(errno), "Failed to access read. (%s)", path);
    return kNoDocument;
  }
  ScopedDocument doc(m_pXml, path, velmora::pipsmedia::kHmiBound);
  if (!doc.get()) return doc.refused() ? kNoDocument : kInvalid;
  // A missing node or a setting that is not offered becomes kNothing; other failures collapse into
  // kFailure.
  auto outcome = [](unsigned status) { return status == kAbsent ? kNothing : kFailure; };

  unsigned err = 0;
  // Declared after doc, so it is destroyed before the document it points into.
  ScopedNode root(m_pXml, m_pXml->XdGetDocumentElement(doc.get(), &err));
  if (!root.get()) return outcome(err);
  struct Step {
    const char* availableName;
    const std::string& typeText;
    const char* childName;
  };
  // The order is the nesting of the tree: each step searches inside the element found by the step
  // before.
  const Step steps[] = {{"availableprintcolormode", colorText, "printcolormode"},
                        {"availableborderlessprint", borderlessText, "borderlessprint"},
                        {"availableprint_purpose", purposeText, "print_purpose"}};
  ScopedNode current(m_pXml);
  void* parent = root.get();
  for (const Step& step : steps) {
    void* found = nullptr;
    if (unsigned status =
            GetTargetElement(parent, step.availableName, step.typeText.c_str(), step.childName, &found);
        status != kDone) {
      return outcome(status);
    }
    // The handle is replaced only after the search, because until then parent still refers to the
    // element that current holds.
    current.reset(found);
    parent = found;
  }
  std::string defaultText;
  if (unsigned status =
          GetAttributeValueInElementByXPath(parent, "availableprintquality_rgb/@default", defaultText);
      status != kDone) {
    return outcome(status);
  }
  if (defaultText.empty()) {
    COMLOG_E(kEmptyValue, "Value is empty. element[%s] attribute[%s]", "availableprintquality_rgb",
             "default");
    return kEmptyValue;
  }
  unsigned short bits = 0;
  // The result is a bit, not the number in the text: a default of "3" gives 4.
  CPrintQualityParam().ConvertStringToInt(defaultText, bits, nullptr);
  *quality = bits;
  return kDone;
}
