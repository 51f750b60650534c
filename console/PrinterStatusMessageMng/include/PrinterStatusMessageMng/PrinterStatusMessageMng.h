#pragma once
// The texts the operator reads about printer statuses: one printer row, the status tab's summary
// lines, notification texts with their button caption, mail status texts and the supplier list.
// Every text comes from the console's string tables by key; what a printer sent (ink names, media
// names) is only ever an argument of a format. Keeps no state.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "GetPrinterStatusMng/PrinterErrorDetail.h"
#include "GetPrinterStatusMng/PrinterStatusEnum.h"

namespace velmora::commonutil {
class LocalizedStrings;
}

// Notification link types.
enum : uint32_t {
  NOTIF_LINK_GENERIC = 1,
  NOTIF_LINK_INK = 2,
  NOTIF_LINK_PAPER = 3,
};

// One supply of the supplier list; kinds 43 (ink) and 59 (media) are listed.
struct SUPPLY_ITEM {
  uint16_t kind = 0;
  std::string name;
  uint32_t value = 0;
};
inline constexpr uint16_t kSupplyKindInk = 43;
inline constexpr uint16_t kSupplyKindMedia = 59;
// Supplier name -> group name -> its items.
using SupplierMap = std::map<std::string, std::map<std::string, std::vector<SUPPLY_ITEM>>>;

using InputbinMediaList = std::vector<INPUTBIN_CURRENT_MEDIA_INFO>;

class CPrinterStatusMessageMng {
 public:
  // The application's table in the preferred language, or the given one (which must outlive this).
  CPrinterStatusMessageMng();
  explicit CPrinterStatusMessageMng(const velmora::commonutil::LocalizedStrings* table);
  virtual ~CPrinterStatusMessageMng() = default;

  bool LoadStringFromResource(const std::string& key, std::string& text) const;
  // The same cut to size - 1 bytes at a character boundary, with its terminator.
  bool LoadStringFromResourceToCharArray(const char* key, char* buffer, size_t size) const;
  bool LoadResource(const char*) { return true; }

  // ---- Fixed texts ------------------------------------------------------------------------------
  bool GetMessageForCommunicationg(std::string& text) const {
    return LoadStringFromResource("IDS_MSG_OV037", text);
  }
  bool GetMessageForCommunicationError(std::string& text) const {
    return LoadStringFromResource("IDS_MSG_OV060", text);
  }
  bool GetMessageForResponseNg(std::string& text) const {
    return LoadStringFromResource("IDS_MSG_OV097", text);
  }
  bool GetMessageForUnknownErrorDetail(std::string& text) const {
    return LoadStringFromResource("IDS_MSG_OV116", text);
  }
  bool GetMessageForCheckPrinter(std::string& text) const {
    return LoadStringFromResource("IDS_MSG_OV116", text);
  }
  bool GetMessageForBusy(std::string& text) const { return LoadStringFromResource("IDS_MSG_OV076", text); }
  bool GetMessageForGuide(std::string& text) const { return LoadStringFromResource("IDS_MSG_OV058", text); }
  bool GetMessageForGenericWarning(std::string& text) const {
    return LoadStringFromResource("IDS_MSG_OV089", text);
  }
  bool GetMessageForGenericServiceCall(std::string& text) const {
    return LoadStringFromResource("IDS_MSG_OV059", text);
  }
  bool GetMessageForGenericOperatorCall(std::string& text) const {
    return LoadStringFromResource("IDS_MSG_OV061", text);
  }
  bool GetMessageForWasteInkLow(std::string& text) const {
    return LoadStringFromResource("IDS_MSG_OV054", text);
  }
  bool GetMessageForWasteInkOut(std::string& text) const {
    return LoadStringFromResource("IDS_MSG_OV055", text);
  }
  virtual bool GetMessageForPaperJam(std::string& text) const {
    return LoadStringFromResource("IDS_MSG_OV179", text);
  }
  bool GetMailMessageForUnkown(std::string& text) const {
    return LoadStringFromResource("IDS_MAIL_STATUS_UNKNOWN", text);
  }
  bool GetMailMessageForIdle(std::string& text) const {
    return LoadStringFromResource("IDS_MAIL_STATUS_NOERR", text);
  }
  bool GetMessageForIdle(std::string&) const { return true; }

  // ---- Ink texts: the key's format filled with the ink names joined by "/" -------------------------
  bool GetMessageForInk(std::string& text, const std::vector<std::string>& ink, const char* key) const;
  bool GetMessageForInkLow(std::string& text, const std::vector<std::string>& ink) const {
    return GetMessageForInk(text, ink, "IDS_MSG_OV051");
  }
  bool GetMessageForInkOut(std::string& text, const std::vector<std::string>& ink) const {
    return GetMessageForInk(text, ink, "IDS_MSG_OV052");
  }
  bool GetMessageForInkOutWarning(std::string& text, const std::vector<std::string>& ink) const {
    return GetMessageForInk(text, ink, "IDS_MSG_OV053");
  }
  bool GetMessageForInkEmpty(std::string& text, const std::vector<std::string>& ink) const {
    return GetMessageForInk(text, ink, "IDS_MSG_OV056");
  }
  bool GetMessageForInkUnknown(std::string& text, const std::vector<std::string>& ink) const {
    return GetMessageForInk(text, ink, "IDS_MSG_OV057");
  }

  // ---- Composed texts ---------------------------------------------------------------------------
  // One printer row (or its mail form, which also composes paper-empty texts).
  bool GetPrinterStatusMessage(uint32_t status, uint32_t severity, const std::string& summary,
                               const std::vector<std::string>& ink, std::string& text,
                               const InputbinMediaList& media, uint16_t languageId, bool mailForm) const;
  bool GetMessageBySummary(std::string& text, const std::string& summary, const std::vector<std::string>& ink,
                           const InputbinMediaList& media, uint32_t status, uint16_t languageId,
                           bool withPaper) const;
  bool GetMessageForGeneric(std::string& text, uint32_t status) const;
  virtual bool GetMessageForPaperEmpty(std::string& text, const InputbinMediaList& media, uint32_t status,
                                       uint16_t languageId) const;
  virtual std::string EmptiedMediaName(uint32_t status, const INPUTBIN_CURRENT_MEDIA_INFO& media,
                                       uint16_t languageId) const;
  virtual std::string GetNotifyMessage(uint32_t status, const std::string& summary,
                                       const std::vector<std::string>& ink, const InputbinMediaList& media,
                                       uint16_t languageId) const;
  virtual uint32_t JudgeNotifMsgLinkType(const std::string& summary, uint32_t status) const;
  virtual std::string GetMessageForStatusNotifBtnName(uint32_t linkType) const;
  bool GetNotifyMsgAndBtnInfo(uint32_t status, const std::string& summary,
                              const std::vector<std::string>& ink, std::string* text, std::string* button,
                              uint32_t* linkType, const InputbinMediaList& media, uint16_t languageId) const;

  // Whether a status says that the printer's status was not read: not asked (0), no answer yet or
  // none by the refresh's end (1), unreachable (3), refused (4), asleep (5), unreadable answer (6).
  static bool IsUnreadStatus(uint32_t status);

  // Status tab summary: the lines for (printer id, its statuses) pairs.
  bool GetSummaryMessage(const std::vector<std::pair<uint32_t, std::vector<uint32_t>>>& printers,
                         std::vector<std::string>& lines) const;
  // `unread`: printers whose status could not be read (IsUnreadStatus); they are counted on a line of their
  // own, so that a fleet that did not answer never reads as fine.
  bool GetSummaryMessageWarningAndError(uint32_t warnings, uint32_t errors, std::vector<std::string>& lines,
                                        uint32_t unread = 0) const;
  bool GetSummaryMessageNoPrinter(std::vector<std::string>& lines) const;

  // 0 found, 1 not a known bin, 2 failure.
  virtual int GetInputbinName(const std::string& logicalName, std::string* text) const;
  virtual bool GetSupplierMsg(const SupplierMap& suppliers, std::string* text) const;

 private:
  // The key's text cut as LoadStringFromResourceToCharArray cuts it into a 1024-byte buffer.
  bool LoadSummaryText(const char* key, std::string& text) const;

  const velmora::commonutil::LocalizedStrings* m_pTable;
};
