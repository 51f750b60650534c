// Key/value readers of CPicottMng: copy element and attribute values out of answer trees.

#include <cstdlib>
#include <cstring>
#include <new>

#include "admbase/admbase.h"
#include "logsink/logsink.h"
#include "picott/picott_mng.h"

namespace {

const _tagXmlElemKeyValue* firstNode(const _tagXmlElemKeyValue* node, const char* name, bool attribute) {
  return attribute ? CPipicoKeyValueParser::GetFirstAttribute(node, name)
                   : CPipicoKeyValueParser::GetFirstElement(node, name);
}

const char* valueOf(const _tagXmlElemKeyValue* node) { return node->pValue != nullptr ? node->pValue : ""; }

bool isNumberType(int type) { return type >= PIPICO_NUM_INT32 && type <= PIPICO_NUM_HEX_UINT32; }

}  // namespace

unsigned CPicottMng::AllocAndCopyMemory(const char* text, char** out) {
  if (text == nullptr || out == nullptr) return PIPICO_E_PARAMETER;
  *out = strdup(text);
  if (*out == nullptr) {
    COMLOG_E(0, "_ustrdup() failed. pSrc[%s]", text);
    return PIPICO_E_NO_MEMORY;
  }
  return PIPICO_OK;
}

unsigned CPicottMng::GetFirstElementOrFirstAttributeValueAllocAndCopyMemory(const char* name,
                                                                            const _tagXmlElemKeyValue* node,
                                                                            char** out, bool attribute,
                                                                            bool required) {
  if (name == nullptr || node == nullptr || out == nullptr) return PIPICO_E_PARAMETER;
  const _tagXmlElemKeyValue* found = firstNode(node, name, attribute);
  if (found == nullptr) return required ? PIPICO_E_REQUIRED_MISSING : PIPICO_E_OPTIONAL_ABSENT;
  const char* value = valueOf(found);
  const unsigned code = AllocAndCopyMemory(value, out);
  if (code != PIPICO_OK) return code;
  if (value[0] == '\0') return required ? PIPICO_E_REQUIRED_MISSING : PIPICO_E_OPTIONAL_EMPTY;
  return PIPICO_OK;
}

unsigned CPicottMng::allocAndSetNodeValue(const char* name, const _tagXmlElemKeyValue* node, char** out,
                                          bool attribute, bool required) {
  if (out == nullptr) return PIPICO_E_PARAMETER;
  const unsigned code =
      GetFirstElementOrFirstAttributeValueAllocAndCopyMemory(name, node, out, attribute, required);
  if (code != PIPICO_OK && code != PIPICO_E_OPTIONAL_ABSENT && code != PIPICO_E_OPTIONAL_EMPTY) {
    free(*out);
    *out = nullptr;
  }
  const bool copied = code == PIPICO_OK || code == PIPICO_E_OPTIONAL_EMPTY;
  COMLOG_I(code, "%s = %s", name ? name : "(null)", copied && *out ? *out : "is NULL");
  return code;
}

unsigned CPicottMng::SetKeyNumericalValue(const char* key, const _tagXmlElemKeyValue* node, void* out,
                                          int type, bool attribute, bool required) {
  if (key == nullptr || node == nullptr || out == nullptr) return PIPICO_E_PARAMETER;
  const _tagXmlElemKeyValue* found = firstNode(node, key, attribute);
  if (found == nullptr) {
    if (required) {
      COMLOG_E(0, "Key is not found. Key[%s]", key);
      return PIPICO_E_REQUIRED_MISSING;
    }
    COMLOG_D(0, "Key is not found. Key[%s]", key);
    return PIPICO_E_OPTIONAL_ABSENT;
  }
  const char* value = valueOf(found);
  if (value[0] == '\0') return required ? PIPICO_E_REQUIRED_MISSING : PIPICO_E_OPTIONAL_EMPTY;

  bool converted = false;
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
    default: COMLOG_E(0, "Illegal dataType. dataType[%d]", type); return PIPICO_E_PARAMETER;
  }
  return converted ? PIPICO_OK : PIPICO_E_REQUIRED_MISSING;
}

unsigned CPicottMng::setNumericalNodeValue(const char* key, const _tagXmlElemKeyValue* node, void* out,
                                           int type, bool attribute, bool required) {
  unsigned code = SetKeyNumericalValue(key, node, out, type, attribute, required);
  if (code == PIPICO_E_OPTIONAL_ABSENT || code == PIPICO_E_OPTIONAL_EMPTY) {
    if (out != nullptr && isNumberType(type)) *static_cast<uint32_t*>(out) = 0;
    code = PIPICO_OK;
  }
  if (isNumberType(type) && out != nullptr) {
    const long stored = (type == PIPICO_NUM_INT32 || type == PIPICO_NUM_HEX_INT32)
                            ? static_cast<long>(*static_cast<int32_t*>(out))
                            : static_cast<long>(*static_cast<uint32_t*>(out));
    COMLOG_I(code, "%s = %ld", key ? key : "(null)", stored);
  }
  return code;
}

XmlNodeList CPicottMng::GetXmlElemKeyValueList(const _tagCmdSpec* record, const char* name) {
  XmlNodeList all;
  if (record == nullptr || name == nullptr || record->pParamSet == nullptr) return all;
  try {
    for (uint32_t i = 0; i < record->paramSetNum; ++i) {
      const XmlNodeList found = CPipicoKeyValueParser::GetElement(&record->pParamSet[i], name);
      all.insert(all.end(), found.begin(), found.end());
    }
  } catch (const std::bad_alloc&) {
    COMLOG_E(0, "Can not allocate memory.");
    all.clear();
  }
  return all;
}

const _tagXmlElemKeyValue* CPicottMng::GetFirstXmlElemKeyValue(const _tagCmdSpec* record, const char* name) {
  if (record == nullptr || name == nullptr || record->pParamSet == nullptr) return nullptr;
  for (uint32_t i = 0; i < record->paramSetNum; ++i) {
    if (const _tagXmlElemKeyValue* found =
            CPipicoKeyValueParser::GetFirstElement(&record->pParamSet[i], name))
      return found;
  }
  return nullptr;
}

std::string CPicottMng::GetFirstElementValue(const _tagCmdSpec* record, const char* name, bool& found) {
  found = false;
  const _tagXmlElemKeyValue* node = GetFirstXmlElemKeyValue(record, name);
  if (node == nullptr) return std::string();
  try {
    std::string value = valueOf(node);
    found = true;
    return value;
  } catch (const std::bad_alloc&) {
    return std::string();
  }
}
