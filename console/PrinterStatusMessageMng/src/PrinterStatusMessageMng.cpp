// Status texts from the string tables.
#include "PrinterStatusMessageMng/PrinterStatusMessageMng.h"

#include <strings.h>

#include <cstring>

#include "CommonUtil/CommonUtil.h"
#include "CommonUtil/Localizer.h"
#include "Logger/LogEntry.h"
#include "PrinterStatusMessageMng/QoltSummaryMng.h"

using velmora::commonutil::formatWithObjects;
using velmora::logger::kDebug;
using velmora::logger::kError;
using velmora::logger::kInfo;
using velmora::logger::kWarning;

// The inner parentheses keep an argument such as result ? 1u : 0u in one piece, whatever the
// logging macro does with it.
#define MSG_LOG(level, code, ...) VELMORA_BARELOG((level), (code), __VA_ARGS__)

namespace {

constexpr size_t kSummaryBufferSize = 1024;
// A bin whose lingerLength is above this value gets no media name in a Warning text; exactly
// 499999 still gets one.
constexpr uint32_t kLowPaperLingerLimit = 499999;

// Takes pointers so that the keyword strings are not copied into the list. The match ignores case
// because it goes through CQoltSummaryMng::Is.
bool isOneOf(const std::string& summary, std::initializer_list<const std::string*> keywords) {
  for (const std::string* keyword : keywords)
    if (CQoltSummaryMng::Is(summary, *keyword)) return true;
  return false;
}

// The names C, M and Y become "C/M/Y"; a single name gets no slash and an empty list gives an
// empty string.
std::string joinInk(const std::vector<std::string>& ink) {
  std::string joined;
  for (size_t i = 0; i < ink.size(); ++i) {
    if (i != 0) joined += '/';
    joined += ink[i];
  }
  return joined;
}

}  // namespace

// GetSummaryMessage counts printers by this test. A status added to the enum falls to the default
// and counts as read until it is listed here.
bool CPrinterStatusMessageMng::IsUnreadStatus(uint32_t status) {
  switch (status) {
    case NoStatus:
    case Communicating:
    case CommunicationError:
    case ResponseStatusNG:
    case SoftOffSleep:
    case InvalidResponseData: return true;
    default: return false;
  }
}

// A null table means that the application's table is fetched at each lookup, not stored here.
CPrinterStatusMessageMng::CPrinterStatusMessageMng() : m_pTable(nullptr) {}

// Keeps just the pointer, so the table must stay alive as long as this object is used.
CPrinterStatusMessageMng::CPrinterStatusMessageMng(const velmora::commonutil::LocalizedStrings* table)
    : m_pTable(table) {}

// The one place where a key is turned into text; the other loaders and composers end up here. When
// the key is missing it logs, returns false and leaves text as it was, so callers can keep a
// previous value.
bool CPrinterStatusMessageMng::LoadStringFromResource(const std::string& key, std::string& text) const {
  const velmora::commonutil::LocalizedStrings& table =
      m_pTable ? *m_pTable : velmora::commonutil::applicationStrings();
  const std::optional<std::string> found = table.Find(key);
  if (!found) {
    MSG_LOG(kError, 0, "fail NSLocalizedString(%s)", key.c_str());
    return false;
  }
  text = *found;
  return true;
}

bool CPrinterStatusMessageMng::LoadStringFromResourceToCharArray(const char* key, char* buffer,
                                                                 size_t size) const {
  // A size of 0 has no room even for the terminator, and size - 1 would wrap round to a huge value
  // below.
  if (!key || !buffer || size == 0) return false;
  std::string text;
  if (!LoadStringFromResource(key, text)) return false;
  // A cut never ends inside a character: at most size - 1 bytes of whole UTF-8 characters.
  std::string cut = text.substr(0, size - 1);
  // Steps back while the first byte left out is a UTF-8 continuation byte (10xxxxxx). With size 5
  // and "abc" followed by a three-byte character, the cut starts at 4 bytes; byte 4 is a
  // continuation and byte 3 a lead byte, so "abc" remains.
  if (cut.size() < text.size()) {
    size_t end = cut.size();
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    cut.resize(end);
  }
  // The extra byte copies the terminator that c_str() guarantees. It fits because cut holds at
  // most size - 1 bytes.
  std::memcpy(buffer, cut.c_str(), cut.size() + 1);
  return true;
}

// Goes through the fixed buffer so that summary texts are limited to 1023 bytes of whole
// characters. On failure text is not changed.
bool CPrinterStatusMessageMng::LoadSummaryText(const char* key, std::string& text) const {
  char buffer[kSummaryBufferSize];
  if (!LoadStringFromResourceToCharArray(key, buffer, sizeof buffer)) return false;
  text = buffer;
  return true;
}

// Loads the format first and fills it with the joined ink names, so a name is never used as a
// format itself. If the key is missing, text keeps its value and the caller sees false.
bool CPrinterStatusMessageMng::GetMessageForInk(std::string& text, const std::vector<std::string>& ink,
                                                const char* key) const {
  std::string format;
  if (!LoadStringFromResource(key, format)) {
    MSG_LOG(kError, 0, "fail LoadString(%s)", key);
    return false;
  }
  text = formatWithObjects(format, {joinInk(ink)});
  return true;
}

// Picks the text for one printer row by status. The three fault statuses first try the printer's
// summary keyword and then the generic text; the others map to a fixed text. The result is false
// when no text could be loaded or the status is out of range.
bool CPrinterStatusMessageMng::GetPrinterStatusMessage(uint32_t status, uint32_t severity,
                                                       const std::string& summary,
                                                       const std::vector<std::string>& ink, std::string& text,
                                                       const InputbinMediaList& media, uint16_t languageId,
                                                       bool mailForm) const {
  MSG_LOG(kInfo, 0, "GetPrinterStatusMessage status = %d, severity = %lu, summary = %s",
          static_cast<int>(status), static_cast<unsigned long>(severity), summary.c_str());
  // Rejects values beyond the enum before the switch, so its default sees just valid statuses that
  // have no case of their own. Text is left untouched here.
  if (status > kLastPrinterStatus) {
    MSG_LOG(kError, 0, "unknown status (%d)", static_cast<int>(status));
    return false;
  }
  bool result = true;
  switch (status) {
    case NoStatus:
    case ResponseStatusNG:
    case SoftOffSleep:
    case InvalidResponseData: result = GetMessageForResponseNg(text); break;
    case Communicating:
      result = mailForm ? GetMailMessageForUnkown(text) : GetMessageForCommunicationg(text);
      break;
    // The row form of Idle succeeds without writing to text, so whatever the caller passed in
    // stays there; the mail form loads a real text.
    case Idle: result = mailForm ? GetMailMessageForIdle(text) : GetMessageForIdle(text); break;
    case CommunicationError: result = GetMessageForCommunicationError(text); break;
    case SeverityOutOfRange:
    case CheckPrinter: result = GetMessageForUnknownErrorDetail(text); break;
    case ServiceCall:
    case OperatorCall:
    case Warning:
      // The mail flag is handed on as withPaper. A paper-empty Warning in the row form therefore
      // matches no keyword and ends with the generic warning, while the mail form lists the bins.
      result = GetMessageBySummary(text, summary, ink, media, status, languageId, mailForm);
      // An unknown keyword, a missing string and an empty translation all lead to the generic
      // text, so a fault row is not left blank as long as that text loads.
      if (!result || text.empty()) result = GetMessageForGeneric(text, status);
      break;
    case Busy: result = GetMessageForBusy(text); break;
    case Guide: result = GetMessageForGuide(text); break;
    // The row form reports success and leaves text unchanged, as it does for Idle.
    default: result = mailForm ? GetMailMessageForUnkown(text) : true; break;  // 14, 15
  }
  MSG_LOG(kInfo, result ? 1u : 0u, "GetPrinterStatusMessage resultMsg = %s", text.c_str());
  return result;
}

// Maps a summary keyword to its text. False means either that no keyword matched or that the
// string failed to load; callers treat both alike and turn to the generic text.
bool CPrinterStatusMessageMng::GetMessageBySummary(std::string& text, const std::string& summary,
                                                   const std::vector<std::string>& ink,
                                                   const InputbinMediaList& media, uint32_t status,
                                                   uint16_t languageId, bool withPaper) const {
  // Cleared first so that a false result cannot leave an older message for the caller to show.
  text.clear();
  using S = CQoltSummaryMng;
  if (S::Is(summary, S::m_ink_low)) return GetMessageForInkLow(text, ink);
  if (S::Is(summary, S::m_ink_empty)) return GetMessageForInkEmpty(text, ink);
  if (S::Is(summary, S::m_ink_out)) return GetMessageForInkOut(text, ink);
  if (S::Is(summary, S::m_ink_out_warning)) return GetMessageForInkOutWarning(text, ink);
  if (S::Is(summary, S::m_ink_unknown)) return GetMessageForInkUnknown(text, ink);
  if (S::Is(summary, S::m_maintenance_cartridge_almost_full)) return GetMessageForWasteInkLow(text);
  if (S::Is(summary, S::m_maintenance_cartridge_full)) return GetMessageForWasteInkOut(text);
  // Without withPaper the keyword falls through to false. GetNotifyMessage passes false because it
  // has already dealt with paper-empty itself.
  if (withPaper && S::Is(summary, S::m_paper_empty))
    return GetMessageForPaperEmpty(text, media, status, languageId);
  return false;
}

// Covers just the three fault statuses; another status is logged as a parameter error and leaves
// text alone.
bool CPrinterStatusMessageMng::GetMessageForGeneric(std::string& text, uint32_t status) const {
  switch (status) {
    case ServiceCall: return GetMessageForGenericServiceCall(text);
    case OperatorCall: return GetMessageForGenericOperatorCall(text);
    case Warning: return GetMessageForGenericWarning(text);
    default: MSG_LOG(kError, 0, "parameter error (%d)", static_cast<int>(status)); return false;
  }
}

// Starts with the headline and adds one line per bin, such as a newline followed by "Film(Roll 1)"
// for media "Film" in a bin named "Roll 1". The bin and media names come from virtual methods, so
// a subclass can change them without replacing this loop.
bool CPrinterStatusMessageMng::GetMessageForPaperEmpty(std::string& text, const InputbinMediaList& media,
                                                       uint32_t status, uint16_t languageId) const {
  std::string composed;
  if (!LoadStringFromResource("IDS_MSG_OV178", composed)) {
    MSG_LOG(kError, 0, "failed to load paper empty message.");
    return false;
  }
  for (const INPUTBIN_CURRENT_MEDIA_INFO& bin : media) {
    std::string binName;
    const int named = GetInputbinName(bin.logicalName, &binName);
    // A bin that is unknown or has no name is skipped and the others are still listed; the result
    // is then still true, even if just the headline remains.
    if (named != 0) {
      MSG_LOG(kDebug, static_cast<unsigned>(named), "failed to get inputbin name.");
      continue;
    }
    const std::string shown = EmptiedMediaName(status, bin, languageId);
    // An empty name is also how EmptiedMediaName says that a bin does not belong in the list, so
    // this branch is taken for bins that are not short of media too.
    if (shown.empty()) {
      MSG_LOG(kError, 0, "failed to get media name.");
      continue;
    }
    composed += "\n" + shown + "(" + binName + ")";
  }
  // Assigned once at the end, so the caller's text is unchanged if the headline could not be
  // loaded.
  text = composed;
  return true;
}

// Gives the media name for one bin, or an empty string to leave the bin out. For a Warning it is
// the name in the wanted language; for other statuses it is a fixed text, used for bins that
// report no media.
std::string CPrinterStatusMessageMng::EmptiedMediaName(uint32_t status,
                                                       const INPUTBIN_CURRENT_MEDIA_INFO& media,
                                                       uint16_t languageId) const {
  std::string shown;
  if (status != Warning) {
    // The string is loaded only when mediaId is empty, thanks to the short circuit. A bin that
    // still has a media id returns empty and is dropped by the caller.
    if (media.mediaId.empty() && !LoadStringFromResource("IDS_MSG_OV198", shown))
      MSG_LOG(kError, 0, "failed to load paper empty message.");
    return shown;
  }
  if (media.lingerLength > kLowPaperLingerLimit) return shown;
  // The first entry with exactly this language id wins. There is no fallback to another language,
  // so a media without one gives an empty name.
  for (const auto& [language, name] : media.mediaNames)
    if (language == languageId) return name;
  MSG_LOG(kError, 0, "failed to get media name.");
  return shown;
}

// Composes the notification text, trying paper-empty and jam before the ink and maintenance
// keywords. Those two have no generic fallback: if their string is missing, the returned text is
// empty, which GetNotifyMsgAndBtnInfo reports as a failure.
std::string CPrinterStatusMessageMng::GetNotifyMessage(uint32_t status, const std::string& summary,
                                                       const std::vector<std::string>& ink,
                                                       const InputbinMediaList& media,
                                                       uint16_t languageId) const {
  std::string text;
  if (CQoltSummaryMng::Is(summary, CQoltSummaryMng::m_paper_empty)) {
    GetMessageForPaperEmpty(text, media, status, languageId);
  } else if (CQoltSummaryMng::Is(summary, CQoltSummaryMng::m_paper_jam)) {
    GetMessageForPaperJam(text);
  } else if (!GetMessageBySummary(text, summary, ink, media, status, languageId, false)) {
    GetMessageForGeneric(text, status);
  }
  return text;
}

// Chooses where the notification's button leads. Paper-empty gives the paper link for a Warning
// alone, the status for which EmptiedMediaName returns an actual media name; with OperatorCall the
// same keyword gives the generic link.
uint32_t CPrinterStatusMessageMng::JudgeNotifMsgLinkType(const std::string& summary, uint32_t status) const {
  using S = CQoltSummaryMng;
  if (isOneOf(summary,
              {&S::m_ink_low, &S::m_ink_empty, &S::m_ink_out, &S::m_ink_out_warning, &S::m_ink_unknown}))
    return NOTIF_LINK_INK;
  if (S::Is(summary, S::m_paper_empty) && status == Warning) return NOTIF_LINK_PAPER;
  return NOTIF_LINK_GENERIC;
}

std::string CPrinterStatusMessageMng::GetMessageForStatusNotifBtnName(uint32_t linkType) const {
  // The number in the failure line names the key.
  const char* key = "IDS_MSG_OV191";
  unsigned number = 191;
  // These two keys also serve as the ink and media titles in GetSupplierMsg, so changing either
  // string alters both places.
  if (linkType == NOTIF_LINK_INK) {
    key = "IDS_MSG_OV190", number = 190;
  } else if (linkType == NOTIF_LINK_PAPER) {
    key = "IDS_MSG_OV214", number = 214;
  } else if (linkType != NOTIF_LINK_GENERIC) {
    // An unknown type is logged but keeps the generic caption chosen above, so the button still
    // gets a label.
    MSG_LOG(kError, 0, "receive unknwon link type. type[%u]", linkType);
  }
  std::string caption;
  if (!LoadStringFromResource(key, caption)) {
    MSG_LOG(kError, 0, "failed to load string button name. resourdeId[%u]", number);
    caption.clear();
  }
  return caption;
}

// Fills the notification's text, link type and, if asked for, button caption. The button pointer
// may be null; the other two may not. The result depends on the text alone: a missing caption is a
// warning, and the link type is written even when the text is empty.
bool CPrinterStatusMessageMng::GetNotifyMsgAndBtnInfo(uint32_t status, const std::string& summary,
                                                      const std::vector<std::string>& ink, std::string* text,
                                                      std::string* button, uint32_t* linkType,
                                                      const InputbinMediaList& media,
                                                      uint16_t languageId) const {
  if (!text || !linkType) {
    MSG_LOG(kError, 0, "Parameter is NULL.");
    return false;
  }
  // A range test on the enum's order: a status numbered between ServiceCall and Warning is let
  // through. The outputs are not touched when it fails.
  if (status < ServiceCall || status > Warning) {
    MSG_LOG(kError, 0, "Unknown status.[status = %d]", static_cast<int>(status));
    return false;
  }
  *text = GetNotifyMessage(status, summary, ink, media, languageId);
  if (text->empty()) MSG_LOG(kError, 0, "Failed to get notify message.[summary = %s]", summary.c_str());
  *linkType = JudgeNotifMsgLinkType(summary, status);
  if (button) {
    *button = GetMessageForStatusNotifBtnName(*linkType);
    if (button->empty()) MSG_LOG(kWarning, 0, "Failed to get button name.[summary = %s]", summary.c_str());
  }
  return !text->empty();
}

// Counts printers, not statuses. With printer 1 at ServiceCall and Warning, printer 2 at Warning
// twice and printer 3 at Communicating, the counts are 1 error, 2 warnings and 1 unread.
bool CPrinterStatusMessageMng::GetSummaryMessage(
    const std::vector<std::pair<uint32_t, std::vector<uint32_t>>>& printers,
    std::vector<std::string>& lines) const {
  lines.clear();
  if (printers.empty()) return GetSummaryMessageNoPrinter(lines);
  uint32_t errors = 0;
  uint32_t warnings = 0;
  uint32_t unread = 0;
  for (const auto& [id, statuses] : printers) {
    // One flag per category lets a printer add at most 1 to each count however often a status
    // repeats, yet appear in several of them.
    bool error = false;
    bool warning = false;
    bool notRead = false;
    for (uint32_t status : statuses) {
      error = error || status == ServiceCall || status == OperatorCall;
      warning = warning || status == Warning;
      notRead = notRead || IsUnreadStatus(status);
    }
    errors += error;
    warnings += warning;
    unread += notRead;
  }
  return GetSummaryMessageWarningAndError(warnings, errors, lines, unread);
}

// Appends to lines without clearing them; GetSummaryMessage does that beforehand. The order is
// fixed: errors, warnings, unread, and a count of 0 gets no line.
bool CPrinterStatusMessageMng::GetSummaryMessageWarningAndError(uint32_t warnings, uint32_t errors,
                                                                std::vector<std::string>& lines,
                                                                uint32_t unread) const {
  std::string errorNoun;
  std::string warningNoun;
  // Each pair ties a key to the local string it fills. Both nouns are loaded before any line is
  // added, so a failure here leaves lines as they were.
  for (auto [key, noun] : {std::pair{"IDS_OV014", &errorNoun}, std::pair{"IDS_OV013", &warningNoun}})
    if (!LoadSummaryText(key, *noun)) {
      MSG_LOG(kError, 0, "fail LoadStringFromResourceToCharArray(%s)", key);
      return false;
    }
  // The all-fine line requires unread to be 0 as well, otherwise printers that did not answer
  // would pass for healthy ones.
  if (errors == 0 && warnings == 0 && unread == 0) {
    std::string line;
    if (!LoadSummaryText("IDS_MSG_OV049", line)) {
      MSG_LOG(kError, 0, "fail LoadStringFromResourceToCharArray(%s)", "IDS_MSG_OV049");
      return false;
    }
    lines.push_back(line);
    return true;
  }
  std::string format;
  if (!LoadSummaryText("IDS_MSG_OV048", format)) {
    MSG_LOG(kError, 0, "fail LoadStringFromResourceToCharArray(%s)", "IDS_MSG_OV048");
    return false;
  }
  // The count is the format's first argument and the noun its second, so translations of the
  // shared format must suit all three nouns.
  if (errors != 0) lines.push_back(formatWithObjects(format, {std::to_string(errors), errorNoun}));
  if (warnings != 0) lines.push_back(formatWithObjects(format, {std::to_string(warnings), warningNoun}));
  if (unread != 0) {
    std::string unreadNoun;
    if (!LoadSummaryText("IDS_OV_STATUS_UNREAD", unreadNoun)) {
      MSG_LOG(kError, 0, "fail LoadStringFromResourceToCharArray(%s)", "IDS_OV_STATUS_UNREAD");
      return false;
    }
    lines.push_back(formatWithObjects(format, {std::to_string(unread), unreadNoun}));
  }
  return true;
}

// Used when the printer list is empty. The line is added after both strings have loaded, so a
// failure adds nothing.
bool CPrinterStatusMessageMng::GetSummaryMessageNoPrinter(std::vector<std::string>& lines) const {
  std::string format;
  if (!LoadSummaryText("IDS_MSG_OV050", format)) {
    MSG_LOG(kError, 0, "fail LoadStringFromResourceToCharArray(%s)", "IDS_MSG_OV050");
    return false;
  }
  std::string place;
  if (!LoadSummaryText("IDS_OV004", place)) {
    MSG_LOG(kError, 0, "failed to LoadStringFromResourceToCharArray(%s)", "IDS_OV004");
    return false;
  }
  lines.push_back(formatWithObjects(format, {place}));
  return true;
}

int CPrinterStatusMessageMng::GetInputbinName(const std::string& logicalName, std::string* text) const {
  if (!text) {
    MSG_LOG(kError, 0, "invalid param.");
    return 2;
  }
  const char* key = nullptr;
  unsigned number = 0;
  // Bin names are matched ignoring case, so "ROLL_1" is accepted. Other names return 1 and are
  // logged at debug level, because an unfamiliar bin is not an error here.
  if (strcasecmp(logicalName.c_str(), "roll_1") == 0) {
    key = "IDS_OV052", number = 52;
  } else if (strcasecmp(logicalName.c_str(), "roll_2") == 0) {
    key = "IDS_OV053", number = 53;
  } else {
    MSG_LOG(kDebug, 0, "unknown inputbinId. inputbin[%s]", logicalName.c_str());
    return 1;
  }
  if (!LoadStringFromResource(key, *text)) {
    MSG_LOG(kError, 0, "failed to load inputbin name. resourceId=%u", number);
    return 2;
  }
  return 0;
}

// Builds an indented list: supplier, then ink and media titles, then groups, then items. Suppliers
// and groups appear in the maps' sorted order, items in the order they were given.
bool CPrinterStatusMessageMng::GetSupplierMsg(const SupplierMap& suppliers, std::string* text) const {
  if (!text) {
    MSG_LOG(kError, 0, "invalid param.");
    return false;
  }
  // No suppliers is a success with an empty text, decided before any string is loaded.
  if (suppliers.empty()) {
    text->clear();
    return true;
  }
  std::string supplierTitle, inkTitle, mediaTitle;
  if (!LoadStringFromResource("IDS_MSG_OV199", supplierTitle)) {
    MSG_LOG(kError, 0, "failed to load supplier title resource.");
    return false;
  }
  if (!LoadStringFromResource("IDS_MSG_OV190", inkTitle)) {
    MSG_LOG(kError, 0, "failed to load ink title resource.");
    return false;
  }
  if (!LoadStringFromResource("IDS_MSG_OV214", mediaTitle)) {
    MSG_LOG(kError, 0, "failed to load media title resource.");
    return false;
  }
  std::string whole;
  for (const auto& [supplier, groups] : suppliers) {
    whole += supplierTitle + ":" + supplier + "\n";
    // Walks the groups once per kind, so a group holding both ink and media appears under both
    // titles. Items of other kinds are never listed.
    for (auto [kind, title] :
         {std::pair{kSupplyKindInk, &inkTitle}, std::pair{kSupplyKindMedia, &mediaTitle}}) {
      std::string category;
      for (const auto& [group, items] : groups) {
        std::string itemLines;
        for (const SUPPLY_ITEM& item : items)
          if (item.kind == kind) itemLines += "    " + item.name + ":" + std::to_string(item.value) + "\n";
        // A heading is written only if something stands below it. A supplier with nothing listable
        // still keeps its own title line, which was added before this loop.
        if (!itemLines.empty()) category += "   -" + group + "\n" + itemLines;
      }
      if (!category.empty()) whole += "  " + *title + "\n" + category;
    }
  }
  *text = whole;
  return true;
}
