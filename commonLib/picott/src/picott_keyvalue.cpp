// Key/value readers of CPicottMng: copy element and attribute values out of answer trees.

#include <cstdlib>
#include <cstring>
#include <new>

#include "admbase/admbase.h"
#include "logsink/logsink.h"
#include "picott/picott_mng.h"

namespace {

// Shared by the text and the number readers, so a given name and flag lead both to the same node.
// Null means absent; the callers turn that into a code according to whether the key is required.
const _tagXmlElemKeyValue* firstNode(const _tagXmlElemKeyValue* node, const char* name, bool attribute) {
  return attribute ? CPipicoKeyValueParser::GetFirstAttribute(node, name)
                   : CPipicoKeyValueParser::GetFirstElement(node, name);
}

// A node whose pValue is null reads as the empty string, so callers may test value[0] straight
// away. The node itself must not be null, and the pointer still belongs to it.
const char* valueOf(const _tagXmlElemKeyValue* node) { return node->pValue != nullptr ? node->pValue : ""; }

// Relies on the number types being consecutive, 0 to 3. A new type has to widen this range as well
// as the switch in convertFoundValue.
bool isNumberType(int type) { return type >= PIPICO_NUM_INT32 && type <= PIPICO_NUM_HEX_UINT32; }

// The value of the node found (null: absent) copied into *out.
unsigned copyFoundValue(const _tagXmlElemKeyValue* found, char** out, bool required) {
  // *out is not written for an absent node, so it keeps whatever the caller had there.
  if (found == nullptr) return required ? PIPICO_E_REQUIRED_MISSING : PIPICO_E_OPTIONAL_ABSENT;
  const char* value = valueOf(found);
  // The copy is made before the test for emptiness, so an empty value also leaves an allocated ""
  // in *out, whichever code is returned.
  const unsigned code = CPicottMng::AllocAndCopyMemory(value, out);
  if (code != PIPICO_OK) return code;
  if (value[0] == '\0') return required ? PIPICO_E_REQUIRED_MISSING : PIPICO_E_OPTIONAL_EMPTY;
  return PIPICO_OK;
}

// The copy kept only when it is a value (empty or not) or the node's absence; logged.
unsigned keptCopy(const char* name, unsigned code, char** out) {
  // A required key with an empty value arrives as PIPICO_E_REQUIRED_MISSING with an allocated ""
  // in *out, which is released here. Other failures arrive with nothing copied, so *out must be
  // null or a heap pointer before the call.
  if (code != PIPICO_OK && code != PIPICO_E_OPTIONAL_ABSENT && code != PIPICO_E_OPTIONAL_EMPTY) {
    free(*out);
    *out = nullptr;
  }
  // For an absent node *out was never written, so it must not be printed as text.
  const bool copied = code == PIPICO_OK || code == PIPICO_E_OPTIONAL_EMPTY;
  COMLOG_I(code, "%s = %s", name ? name : "(null)", copied && *out ? *out : "is NULL");
  return code;
}

// The value of the node found (null: absent) read as a number of the type into *out.
unsigned convertFoundValue(const char* key, const _tagXmlElemKeyValue* found, void* out, int type,
                           bool required) {
  // Absence is logged as an error only when the key is required. The callers have already rejected
  // a null key, which the format strings depend on.
  if (found == nullptr) {
    if (required) {
      COMLOG_E(0, "Key is not found. Key[%s]", key);
      return PIPICO_E_REQUIRED_MISSING;
    }
    COMLOG_D(0, "Key is not found. Key[%s]", key);
    return PIPICO_E_OPTIONAL_ABSENT;
  }
  const char* value = valueOf(found);
  // An empty value ends here with *out unwritten; for an optional key, keptNumber stores the 0
  // afterwards.
  if (value[0] == '\0') return required ? PIPICO_E_REQUIRED_MISSING : PIPICO_E_OPTIONAL_EMPTY;

  bool converted = false;
  // The type selects both the base and the signedness of the integer behind out, so the caller's
  // variable must be 32 bits wide and match the type.
  switch (type) {
    case PIPICO_NUM_INT32:
      converted = admbase::string10_to_int32(value, static_cast<int32_t*>(out));
      if (!converted) COMLOG_E(0, "string10_to_int32() failed. keyValue[%s]", value);
      break;
    case PIPICO_NUM_UINT32:
      converted = admbase::string10_to_uint32(value, static_cast<uint32_t*>(out));
      if (!converted) COMLOG_E(0, "string10_to_uint32() failed. keyValue[%s]", value);
      break;
    case PIPICO_NUM_HEX_INT32:
      converted = admbase::string16_to_int32(value, static_cast<int32_t*>(out));
      if (!converted) COMLOG_E(0, "string16_to_int32() failed. keyValue[%s]", value);
      break;
    case PIPICO_NUM_HEX_UINT32:
      converted = admbase::string16_to_uint32(value, static_cast<uint32_t*>(out));
      if (!converted) COMLOG_E(0, "string16_to_uint32() failed. keyValue[%s]", value);
      break;
    // The type is examined only once a value exists, so an absent or empty node is reported first,
    // whatever the type.
    default: COMLOG_E(0, "Illegal dataType. dataType[%d]", type); return PIPICO_E_PARAMETER;
  }
  // Text that does not convert gives this code even when the key is optional: an optional decimal
  // key holding "abc" fails instead of reading as 0.
  return converted ? PIPICO_OK : PIPICO_E_REQUIRED_MISSING;
}

// An absent or empty optional number reads as 0 and is no failure; the number is logged.
unsigned keptNumber(const char* key, unsigned code, void* out, int type) {
  // After this, a caller cannot tell a missing optional key from one that holds 0;
  // SetKeyNumericalValue keeps the two apart.
  if (code == PIPICO_E_OPTIONAL_ABSENT || code == PIPICO_E_OPTIONAL_EMPTY) {
    if (out != nullptr && isNumberType(type)) *static_cast<uint32_t*>(out) = 0;
    code = PIPICO_OK;
  }
  // The number is read back for the log after failures too, so the caller's variable needs a value
  // before the call.
  if (isNumberType(type) && out != nullptr) {
    // Widening follows the signedness of the type: the bits 0xFFFFFFFF are logged as -1 for a
    // signed type and, where long has 64 bits, as 4294967295 for an unsigned one.
    const long stored = (type == PIPICO_NUM_INT32 || type == PIPICO_NUM_HEX_INT32)
                            ? static_cast<long>(*static_cast<int32_t*>(out))
                            : static_cast<long>(*static_cast<uint32_t*>(out));
    COMLOG_I(code, "%s = %ld", key ? key : "(null)", stored);
  }
  return code;
}

}  // namespace

// The copy comes from strdup, so the caller releases it with free(). An earlier pointer in *out is
// overwritten, not released.
unsigned CPicottMng::AllocAndCopyMemory(const char* text, char** out) {
  if (text == nullptr || out == nullptr) return PIPICO_E_PARAMETER;
  *out = strdup(text);
  if (*out == nullptr) {
    COMLOG_E(0, "_ustrdup() failed. pSrc[%s]", text);
    return PIPICO_E_NO_MEMORY;
  }
  return PIPICO_OK;
}

// Returns the plain code and cleans nothing up: a required but empty value fails with an allocated
// "" in *out, which the caller must free. allocAndSetNodeValue does that itself.
unsigned CPicottMng::GetFirstElementOrFirstAttributeValueAllocAndCopyMemory(const char* name,
                                                                            const _tagXmlElemKeyValue* node,
                                                                            char** out, bool attribute,
                                                                            bool required) {
  if (name == nullptr || node == nullptr || out == nullptr) return PIPICO_E_PARAMETER;
  return copyFoundValue(firstNode(node, name, attribute), out, required);
}

unsigned CPicottMng::allocAndSetNodeValue(const char* name, const _tagXmlElemKeyValue* node, char** out,
                                          bool attribute, bool required) {
  // Checked before anything else because keptCopy dereferences out on every path.
  if (out == nullptr) return PIPICO_E_PARAMETER;
  return keptCopy(
      name, GetFirstElementOrFirstAttributeValueAllocAndCopyMemory(name, node, out, attribute, required),
      out);
}

unsigned CPicottMng::allocAndSetFoundValue(const char* name, const _tagXmlElemKeyValue* found, char** out,
                                           bool required) {
  if (out == nullptr) return PIPICO_E_PARAMETER;
  // A null name still passes through keptCopy, so the failure is logged and *out ends up null.
  return keptCopy(name, name != nullptr ? copyFoundValue(found, out, required) : PIPICO_E_PARAMETER, out);
}

// Reports absent and empty optional keys by their own codes and leaves *out alone for them;
// setNumericalNodeValue builds on this and turns both into 0 with PIPICO_OK.
unsigned CPicottMng::SetKeyNumericalValue(const char* key, const _tagXmlElemKeyValue* node, void* out,
                                          int type, bool attribute, bool required) {
  if (key == nullptr || node == nullptr || out == nullptr) return PIPICO_E_PARAMETER;
  return convertFoundValue(key, firstNode(node, key, attribute), out, type, required);
}

unsigned CPicottMng::setNumericalNodeValue(const char* key, const _tagXmlElemKeyValue* node, void* out,
                                           int type, bool attribute, bool required) {
  return keptNumber(key, SetKeyNumericalValue(key, node, out, type, attribute, required), out, type);
}

unsigned CPicottMng::setNumericalFoundValue(const char* key, const _tagXmlElemKeyValue* found, void* out,
                                            int type, bool required) {
  // The key is tested here because convertFoundValue prints it when found is null; found itself
  // may be null.
  const unsigned code = key == nullptr || out == nullptr ? unsigned(PIPICO_E_PARAMETER)
                                                         : convertFoundValue(key, found, out, type, required);
  return keptNumber(key, code, out, type);
}

// The list holds pointers into the record's own trees, in the order of the parameter sets, so it
// must not be used once the record is freed.
XmlNodeList CPicottMng::GetXmlElemKeyValueList(const _tagCmdSpec* record, const char* name) {
  XmlNodeList all;
  if (record == nullptr || name == nullptr || record->pParamSet == nullptr) return all;
  try {
    for (uint32_t i = 0; i < record->paramSetNum; ++i) {
      const XmlNodeList found = CPipicoKeyValueParser::GetElement(&record->pParamSet[i], name);
      all.insert(all.end(), found.begin(), found.end());
    }
  } catch (const std::bad_alloc&) {
    // A partial list is dropped, so running out of memory looks like no match to the caller, not
    // like a shorter list.
    COMLOG_E(0, "Can not allocate memory.");
    all.clear();
  }
  return all;
}

// Visits the parameter sets in the same order as GetXmlElemKeyValueList but stops at the first
// match and builds no list.
const _tagXmlElemKeyValue* CPicottMng::GetFirstXmlElemKeyValue(const _tagCmdSpec* record, const char* name) {
  if (record == nullptr || name == nullptr || record->pParamSet == nullptr) return nullptr;
  for (uint32_t i = 0; i < record->paramSetNum; ++i) {
    if (const _tagXmlElemKeyValue* found =
            CPipicoKeyValueParser::GetFirstElement(&record->pParamSet[i], name))
      return found;
  }
  return nullptr;
}

// The found flag separates the two empty results: an element without a value gives "" with found
// true, a missing element gives "" with found false.
std::string CPicottMng::GetFirstElementValue(const _tagCmdSpec* record, const char* name, bool& found) {
  found = false;
  const _tagXmlElemKeyValue* node = GetFirstXmlElemKeyValue(record, name);
  if (node == nullptr) return std::string();
  try {
    std::string value = valueOf(node);
    // Set only once the string exists, so a failed allocation reports not found.
    found = true;
    return value;
  } catch (const std::bad_alloc&) {
    return std::string();
  }
}
