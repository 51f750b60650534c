/*
 * Turns the printer's parsed capability answer into plain results for the maintenance functions.
 * Each getter looks up its element in the answer held by the filter, so the answer has to be
 * loaded before a getter is called. Test-print entries are built in an array whose strings belong
 * to the caller afterwards, and the release functions at the end free those strings but not the
 * entries themselves. An absent element is an error for the test-print and mismatch getters, while
 * the end-of-job getter falls back to a default.
 */
#include "capability_filter.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Replaces *dest with a copy of the node's text; false when the copy failed.
bool replaceText(char*& dest, const tagXmlElemKeyValue* node) {
  // The copy is made before the old text is freed, so a failed copy leaves dest as it was. When an
  // element is repeated, the last one wins.
  char* copy = strdup(velmora::pipsmaintenance::nodeText(node));
  if (copy == nullptr) {
    COMLOG_E(PIPS_ERR_NO_MEMORY, "ppDest is NULL.");
    return false;
  }
  free(dest);
  dest = copy;
  return true;
}

// Parses the node's text as unsigned decimal into dest; a text that does not parse leaves it.
void replaceNumber(uint32_t& dest, const tagXmlElemKeyValue* node) {
  uint32_t value = 0;
  const char* text = velmora::pipsmaintenance::nodeText(node);
  // Parsed into a local first, so a bad text is logged and the earlier number, 0 at the start,
  // stays.
  if (!admbase::string10_to_uint32(text, &value)) {
    COMLOG_E(PIPS_ERR_GENERAL, "failed to string10_to_uint32. (%s)", text);
    return;
  }
  dest = value;
}

}  // namespace

bool CMaintenanceCapabilityFilter::readTestPrintType(const tagXmlElemKeyValue* type,
                                                     tag_TESTPRINT_CAP_t* entry) const {
  // Packed fields are read and written through locals, never through their addresses.
  char* papertype = nullptr;
  char* customPapertype = nullptr;
  char* inputbin = nullptr;
  char* papersize = nullptr;
  uint32_t papernum = 0;
  uint32_t id = 0;
  bool copied = true;
  const char* value = velmora::pipsmaintenance::ownAttribute(type, "value");
  // A missing or empty "value" attribute gives type number 0 without asking GetTestPrintTypeNo.
  entry->typeNo = (value != nullptr && *value != '\0') ? GetTestPrintTypeNo(value) : 0;
  // A failed copy ends the loop at once; a number that doesn't parse does not.
  for (uint32_t i = 0; copied && type->pChildren != nullptr && i < type->childNum; ++i) {
    const tagXmlElemKeyValue* child = &type->pChildren[i];
    if (child->pName == nullptr) continue;
    const char* name = child->pName;
    if (strcmp(name, "qolt:papertype") == 0)
      copied = replaceText(papertype, child);
    else if (strcmp(name, "qolt:custom_papertype") == 0)
      copied = replaceText(customPapertype, child);
    else if (strcmp(name, "qolt:inputbin") == 0)
      copied = replaceText(inputbin, child);
    else if (strcmp(name, "qolt:papersize") == 0)
      copied = replaceText(papersize, child);
    else if (strcmp(name, "qolt:papernum") == 0)
      replaceNumber(papernum, child);
    else if (strcmp(name, "qolt:id") == 0)
      replaceNumber(id, child);
  }
  // Stored even after a failed copy, so that the caller can free the strings already made by
  // releasing the entry.
  entry->pPapertype = papertype;
  entry->pCustomPapertype = customPapertype;
  entry->pInputbin = inputbin;
  entry->pPapersize = papersize;
  entry->papernum = papernum;
  entry->id = id;
  return copied;
}

unsigned int CMaintenanceCapabilityFilter::getTestPrintCap(tag_TESTPRINT_CAP_t** caps,
                                                           unsigned long* count) const {
  if (caps == nullptr || count == nullptr) return PIPS_ERR_PARAMETER;
  const tagXmlElemKeyValue* testPrint = nullptr;
  if (findFirstNode(&testPrint, "qolt:TestPrint") != QOLT_NODE_FOUND || testPrint == nullptr) {
    COMLOG_E(PIPS_ERR_NOT_FOUND, "findFirstNode() not found. [%s]", "qolt:TestPrint");
    return PIPS_ERR_NOT_FOUND;
  }
  // A count without an array behind it is taken as no children. The result is then a success with
  // a count of 0 and an array that still has to be deleted.
  const uint32_t children = testPrint->pChildren != nullptr ? testPrint->childNum : 0;
  tag_TESTPRINT_CAP_t* entries = new (std::nothrow) tag_TESTPRINT_CAP_t[children];
  if (entries == nullptr) {
    COMLOG_E(PIPS_ERR_NO_MEMORY, "new TESTPRINT_CAP failed.");
    *caps = nullptr;
    return PIPS_ERR_NO_MEMORY;
  }
  // Release frees the four strings of each entry, so their pointers must be null before anything
  // is filled in.
  memset(static_cast<void*>(entries), 0, sizeof(tag_TESTPRINT_CAP_t) * children);
  for (uint32_t i = 0; i < children; ++i) {
    const tagXmlElemKeyValue* child = &testPrint->pChildren[i];
    // Skipped children keep their zeroed slot: with a qolt:type, another element and a second
    // qolt:type the count is 3 and entry 1 is all zero.
    if (child->pName == nullptr || strcmp(child->pName, "qolt:type") != 0) continue;
    if (!readTestPrintType(child, &entries[i])) {
      // The bound includes i because the entry that failed may already own some strings.
      for (uint32_t j = 0; j <= i; ++j) ReleaseTestprint_CapInfo(&entries[j]);
      delete[] entries;
      *caps = nullptr;
      return PIPS_ERR_NO_MEMORY;
    }
  }
  *caps = entries;
  *count = children;
  return PIPS_SUCCESS;
}

unsigned int CMaintenanceCapabilityFilter::getMismatchMode(std::string* modes) const {
  if (modes == nullptr) {
    COMLOG_E(PIPS_ERR_GENERAL, "CMaintenanceCapabilityFilter::getMismatchMode received NULL.");
    return PIPS_ERR_GENERAL;
  }
  // Absence is reported without a log line, unlike in getTestPrintCap, and leaves the caller's
  // string untouched.
  const tagXmlElemKeyValue* node = nullptr;
  if (findFirstNode(&node, "qolt:mismatch_mode") != QOLT_NODE_FOUND || node == nullptr)
    return PIPS_ERR_NOT_FOUND;
  modes->assign(velmora::pipsmaintenance::nodeText(node));
  return PIPS_SUCCESS;
}

unsigned int CMaintenanceCapabilityFilter::getEndjobResponseType(int connectionType,
                                                                 unsigned int* syncType) const {
  if (syncType == nullptr) {
    COMLOG_E(PIPS_ERR_GENERAL, "CMaintenanceCapabilityFilter::getEndjobResponseType received NULL.");
    return PIPS_ERR_GENERAL;
  }
  *syncType = PM_SYNC_TYPE_IMMEDIATE;
  const tagXmlElemKeyValue* endJob = nullptr;
  // The default was stored above, so an answer without this element is a success with immediate
  // sync.
  if (findFirstNode(&endJob, "vzq:EndJobResponse") != QOLT_NODE_FOUND || endJob == nullptr)
    return PIPS_SUCCESS;
  const bool usb = connectionType == PIPS_PORT_USB || connectionType == PIPS_PORT_USB_ALT;
  const tagXmlElemKeyValue* type = nullptr;
  // The text is compared without regard to case, so "After_Completion" counts too. Any other text,
  // or no entry for this transport, keeps the default.
  if (findNode(endJob, &type, "qolt:type", "transport", usb ? "usb" : "network0") == QOLT_NODE_FOUND &&
      strcasecmp(velmora::pipsmaintenance::nodeText(type), "after_completion") == 0) {
    *syncType = PM_SYNC_TYPE_AFTER_COMPLETION;
  }
  return PIPS_SUCCESS;
}

void ReleaseCleaning_CapInfo(tag_CLEANING_CAP_t* entry) {
  if (entry == nullptr) return;
  free(entry->pText);
  entry->pText = nullptr;
}

void ReleaseRollerCleaning_CapInfo(tag_ROLLER_CLEANING_CAP_t* entry) {
  if (entry == nullptr) return;
  free(entry->pText);
  entry->pText = nullptr;
}

// Clearing the pointers after the free makes a second release of the same entry do nothing. The
// entry belongs to an array and is deleted with it.
void ReleaseTestprint_CapInfo(tag_TESTPRINT_CAP_t* entry) {
  if (entry == nullptr) return;
  free(entry->pPapertype);
  free(entry->pCustomPapertype);
  free(entry->pInputbin);
  free(entry->pPapersize);
  entry->pPapertype = nullptr;
  entry->pCustomPapertype = nullptr;
  entry->pInputbin = nullptr;
  entry->pPapersize = nullptr;
}
