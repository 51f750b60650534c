// MIT files: the items a mask selects, read into or written from the 769-byte record.

#include "mit_file.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "comlog/comlog.h"
#include "file_io.h"
#include "media_codes.h"
#include "mit_data.h"
#include "mit_map_parser.h"
#include "mit_param.h"
#include "xmlpxdWrapper/xmlpxd_wrapper.h"

using namespace velmora::pipsmedia::codes;

namespace velmora::pipsmedia {

namespace {

// Moves values between an MIT file and a mitData record, steered by a mask of one or two words.
// Reading and writing share MitSession::open, which loads the map's templates before the MIT file
// because they describe its layout, and kFields, which ties items to record fields. fillRecord and
// applyRecord then work item by item and collect the bits that succeeded apart from the request;
// on success storeMask hands them to the caller. The feed-adjustment block and the panel names
// have their own functions because they are not single values.
constexpr unsigned kItemMissing = 10;

constexpr char kPanelNamePrefix[] = "MIT_MEDIA_GLOSSARY_PANEL_LCD_NAME_";
// sizeof counts the terminating zero, so one is taken off; what follows this many characters in an
// id is the language.
constexpr size_t kPanelNamePrefixLength = sizeof kPanelNamePrefix - 1;
constexpr char kFeedAdjustAll[] = "MIT_ENGINE_FEEDADJ_ALL";
constexpr char kFeedAdjustPayload[] = "MIT_MECHA_DEF_LF";
// Taken from the record's own member, so the limits in the copy steps follow its size.
constexpr size_t kFeedAdjustBytes = sizeof(mitData::feedAdjust);
// The one must be 64 bits wide before the shift, as bit 34 lies outside a 32-bit int.
constexpr uint64_t kFeedAdjustBit = uint64_t{1} << 34;

// How a record field keeps an item's value and what it gives back on writing.
enum class Form {
  Byte,          // first byte
  U16,           // first two bytes
  U32,           // first four bytes
  S32In64,       // first four bytes, signed, widened; written back as the low four bytes
  S16In64,       // first two bytes, signed, widened; written back as the low four bytes
  U32In64,       // first four bytes widened; written back as all eight bytes
  S32In64Eight,  // as S32In64, written back as all eight bytes
  Text,          // owned copy of the item's text
};

// One row of kFields, enough to move an item in both directions. offset is the byte position in
// mitData, and word tells which mask word holds the item's bit. The bit itself is not stored but
// looked up from the item name with CMitParam::GetParamID.
struct MitField {
  const char* item;
  const char* standIn;  // read or written when `item` is missing
  size_t offset;
  Form form;
  unsigned word;
};

// offsetof keeps the rows right when members of mitData move, but the form must be changed by hand
// when a member's width changes, or storeValue writes the wrong number of bytes.
#define MIT_FIELD(name, field, form) \
  { name, nullptr, offsetof(mitData, field), Form::form, 0 }
// Rows of word 1 count only when the caller also sets MIT_MASK_WORD1 in word 0.
#define MIT_FIELD1(name, field, form) \
  { name, nullptr, offsetof(mitData, field), Form::form, 1 }
const MitField kFields[] = {
    MIT_FIELD("MIT_MEDIA_GUID_GUID", pGuid, Text),
    MIT_FIELD("MIT_RQT_CUSTOM_YN", customYn, U16),
    MIT_FIELD("MIT_RQT_PARENT_GUID", pParentGuid, Text),
    MIT_FIELD("MIT_RQT_PARENT_CATEGORY", pParentCategory, Text),
    MIT_FIELD("MIT_MEDIA_SUPPORTED_UNDELETABLE", supportedUndeletable, Byte),
    MIT_FIELD("MIT_PROCESS_PRINT_MODE_RQTCUSTOMMEDIA", rqtCustomMedia, U16),
    MIT_FIELD("MIT_RQT_LF_HASDONE", lfHasDone, Byte),
    MIT_FIELD("MIT_PROCESS_PRINT_MODE_RQTDROPRANK", rqtDropRank, Byte),
    MIT_FIELD("MIT_PROCESS_PRINT_MODE_USEDBK", pUseDbk, Text),
    MIT_FIELD("MIT_ENGINE_PAPERGAP_DEF", paperGapDef, Byte),
    MIT_FIELD("MIT_MECHA_DUTY_PRINT_USER", dutyPrintUser, S32In64),
    {"MIT_PROCESS_PRINT_MODE_PAGEDELEY", "MIT_PROCESS_DRY_PAGE", offsetof(mitData, pageDelay), Form::U16, 0},
    MIT_FIELD("MIT_MEDIA_THICKNESS", thickness, U16),
    MIT_FIELD("MIT_MEDIA_WEIGHT", weight, U16),
    MIT_FIELD("MIT_IMAGE_PROCESS_MANAGE_COLOR_CALIBRATION", colorCalibration, Byte),
    MIT_FIELD("MIT_IMAGE_PROCESS_MANAGE_COLOR_CALIBRATION_CUSTOM", colorCalibrationCustom, Byte),
    MIT_FIELD("MIT_IMAGE_PROCESS_MANAGE_COLOR_CALIBRATION_EXEC_YEAR", calibrationYear, U16),
    MIT_FIELD("MIT_IMAGE_PROCESS_MANAGE_COLOR_CALIBRATION_EXEC_MONTH", calibrationMonth, U16),
    MIT_FIELD("MIT_IMAGE_PROCESS_MANAGE_COLOR_CALIBRATION_EXEC_DAY", calibrationDay, U16),
    MIT_FIELD("MIT_IMAGE_PROCESS_MANAGE_COLOR_CALIBRATION_EXEC_HOUR", calibrationHour, U16),
    MIT_FIELD("MIT_IMAGE_PROCESS_MANAGE_COLOR_CALIBRATION_EXEC_MINUTE", calibrationMinute, U16),
    MIT_FIELD("MIT_PROCESS_PRINT_MODE_CALIBPATCH", calibPatch, Byte),
    MIT_FIELD("MIT_IMAGE_PROCESS_MANAGE_MEDIA_GROUP", mediaGroup, Byte),
    MIT_FIELD("MIT_PROCESS_DRY_BAND", dryBand, S32In64),
    MIT_FIELD("MIT_MECHA_EJECTCUT", ejectCut, S32In64),
    MIT_FIELD("MIT_MECHA_LIFTLEVER", liftLever, U16),
    MIT_FIELD("MIT_MECHA_SLANT_LEVEL", slantLevel, S16In64),
    MIT_FIELD("MIT_MECHA_CUTDUST", cutDust, S32In64),
    MIT_FIELD("MIT_MECHA_LOAD_TENSION_LEVEL", loadTensionLevel, U16),
    MIT_FIELD("MIT_MECHA_PRINT_TENSION_LEVEL", printTensionLevel, U16),
    MIT_FIELD("MIT_MECHA_REWIND_TENSION_LEVEL", rewindTensionLevel, U16),
    MIT_FIELD("MIT_MECHA_GENERAL", mechaGeneral, Byte),
    MIT_FIELD("MIT_MECHA_PAPER_FLANGE_SIZE", paperFlangeSize, S32In64),
    MIT_FIELD("MIT_PROCESS_PRINT_MODE_REGI", regi, Byte),
    MIT_FIELD("MIT_MEDIA_DISPLAY_INFO_DISP_VISIBLE_JP", visibleJp, Byte),
    MIT_FIELD("MIT_MEDIA_DISPLAY_INFO_DISP_VISIBLE_EU", visibleEu, Byte),
    MIT_FIELD("MIT_MEDIA_DISPLAY_INFO_DISP_VISIBLE_US", visibleUs, Byte),
    MIT_FIELD("MIT_MEDIA_DISPLAY_INFO_VQDA_TYPE", vqdaType, Byte),
    MIT_FIELD("MIT_MEDIA_GUID_TYPE_EX", guidTypeEx, U16),
    MIT_FIELD("MIT_RQT_BAN_HIDDEN", banHidden, Byte),
    MIT_FIELD1("MIT_MEDIA_LENGTH", mediaLength, U32),
    MIT_FIELD1("MIT_IMAGE_PROCESS_MANAGE_RQT_DROP", rqtDrop, U32),
    MIT_FIELD1("MIT_MECHA_NEW_MEPPROS_REF_SPE", refSpe, U32In64),
    MIT_FIELD1("MIT_MECHA_NEW_MEPPROS_REF_DIF", refDif, U32In64),
    MIT_FIELD1("MIT_MECHA_NEW_MEPPROS_THICKNESS", mepprosThickness, U32In64),
    MIT_FIELD1("MIT_MECHA_ESCAPE_FLAG", escapeFlag, S32In64Eight),
    MIT_FIELD1("MIT_MECHA_PAPER_TUBE_OUTTER_SIZE", paperTubeOuterSize, S32In64Eight),
    MIT_FIELD1("MIT_MECHA_NEW_MEPPROS_REF_THRESHOLD_SPE", refThresholdSpe, Byte),
    MIT_FIELD1("MIT_MECHA_NEW_MEPPROS_REF_THRESHOLD_DIF", refThresholdDif, Byte),
    MIT_FIELD1("MIT_MECHA_NEW_MEPPROS_REF_THRESHOLD_THICKNESS", refThresholdThickness, U16),
    MIT_FIELD1("MIT_MECHA_NEW_MEPPROS_LEARN_THRESHOLD_SPE", learnThresholdSpe, U16),
    MIT_FIELD1("MIT_MECHA_NEW_MEPPROS_LEARN_THRESHOLD_DIF", learnThresholdDif, U16),
    MIT_FIELD1("MIT_MECHA_NEW_MEPPROS_LEARN_THRESHOLD_THICKNESS", learnThresholdThickness, U16),
    MIT_FIELD1("MIT_PROCESS_PRINT_MODE_RQTDROPRANK_CAD", rqtDropRankCad, Byte),
    MIT_FIELD1("MIT_MECHA_EJECT_PASS", ejectPass, S32In64),
    MIT_FIELD1("MIT_IMAGE_PROCESS_MANAGE_RQTDROPRANK_FLUORESCENCE", rqtDropRankFluorescence, Byte),
    MIT_FIELD1("MIT_MECHA_CUT_LENGTH_SETMEDIA", cutLengthSetMedia, S32In64),
    MIT_FIELD1("MIT_MECHA_CUTMIN_NORMAL", cutMinNormal, S32In64),
    MIT_FIELD1("MIT_MECHA_CUTMIN_ABNORMAL", cutMinAbnormal, S32In64),
    MIT_FIELD1("MIT_MECHA_CUTMIN_NORMAL_DEF", cutMinNormalDef, S32In64),
    MIT_FIELD1("MIT_MECHA_CUTMIN_ABNORMAL_DEF", cutMinAbnormalDef, S32In64),
};
#undef MIT_FIELD
#undef MIT_FIELD1

// The value an item's field keeps (reading) ...
template <class T>
void put(unsigned char* field, T value) {
  // Copying bytes works at any address, while assigning through a cast pointer would need an
  // aligned field.
  std::memcpy(field, &value, sizeof value);
}

void storeValue(Form form, INTEGER v, unsigned char* field) {
  switch (form) {
    case Form::Byte: put(field, static_cast<uint8_t>(v)); break;
    case Form::U16: put(field, static_cast<uint16_t>(v)); break;
    case Form::U32: put(field, static_cast<uint32_t>(v)); break;
    case Form::S32In64:
    case Form::S32In64Eight:
      // Cutting to 32 bits first takes the sign from bit 31: 0xFFFFFFFF is stored as -1 over all
      // eight bytes, whereas U32In64 would keep it as 4294967295.
      put(field, static_cast<int64_t>(static_cast<int32_t>(static_cast<uint32_t>(v))));
      break;
    case Form::S16In64:
      // Here the sign comes from bit 15, so 0xFFFE is stored as -2 and higher bits of the item's
      // value are dropped.
      put(field, static_cast<int64_t>(static_cast<int16_t>(static_cast<uint16_t>(v))));
      break;
    case Form::U32In64: put(field, static_cast<uint64_t>(static_cast<uint32_t>(v))); break;
    // fillRecord deals with text before it gets to storeValue, so nothing is stored for this form.
    case Form::Text: break;
  }
}

// ... and the value it gives back (writing): only the bytes of its form, the rest zero.
INTEGER loadValue(Form form, const unsigned char* field) {
  size_t bytes = 0;
  switch (form) {
    case Form::Byte: bytes = 1; break;
    case Form::U16: bytes = 2; break;
    case Form::U32:
    case Form::S32In64:
    // Four bytes are taken even though reading used two: a field holding -2 gives back 0xFFFFFFFE,
    // not 0xFFFE.
    case Form::S16In64: bytes = 4; break;
    case Form::U32In64:
    case Form::S32In64Eight: bytes = 8; break;
    case Form::Text: break;
  }
  INTEGER v = 0;
  // The copied bytes land at the low end of v on a little-endian machine, and the zero start
  // clears the others. A field of -1 thus gives 4294967295 as S32In64, but all bits set as
  // S32In64Eight.
  std::memcpy(&v, field, bytes);
  return v;
}

// Text fields lie unaligned in the packed record: they are read and written through memcpy.
const char* textField(const mitData* record, const MitField& f) {
  const char* text = nullptr;
  std::memcpy(&text, reinterpret_cast<const unsigned char*>(record) + f.offset, sizeof text);
  return text;
}

// Hands text over to the record without freeing what the field held before. The text must come
// from strdup or malloc, because releaseMitData passes it to free.
void setTextField(mitData* record, const MitField& f, char* text) {
  std::memcpy(reinterpret_cast<unsigned char*>(record) + f.offset, &text, sizeof text);
}

unsigned char* rawField(mitData* record, const MitField& f) {
  return reinterpret_cast<unsigned char*>(record) + f.offset;
}

const unsigned char* rawField(const mitData* record, const MitField& f) {
  return reinterpret_cast<const unsigned char*>(record) + f.offset;
}

// The XML binding, the map's templates and the MIT file's record: steps shared by reading and
// writing. A failure that concerns the file itself clears mask word 0.
class MitSession {
 public:
  // Prepares everything both directions need and returns kDone or the code of the step that
  // failed. layoutFailure is only the log text for a file that does not match the map, so each
  // caller keeps its own wording.
  int open(const char* mitPath, const char* mapPath, const char* layoutFailure, unsigned long* mask) {
    if (!xml.Initialize()) {
      COMLOG_E(kFailure, "fail xmlparser initiallize");
      return kFailure;
    }
    std::vector<tagItemTemplate> templates;
    if (int code = CMitMapParser(&xml).GetDataFromFile(mapPath, templates); code != kDone) {
      COMLOG_E(static_cast<unsigned>(code), "fail get data mit");
      return code;
    }
    // Set before the first access to the MIT file. A failure in the XML setup or the map therefore
    // ends without the closing log line, while later failures still get it.
    fileRead = true;
    unsigned int size = 0;
    // The file is read in two calls: without a buffer to learn the size, then with one of that
    // size.
    if (!CFileIO::ReadBinaryData(mitPath, nullptr, &size)) {
      COMLOG_E(kFileUnreadable, "fail get size mit");
      return kFileUnreadable;
    }
    // An empty file still gets a one-byte buffer; whether zero bytes fit the templates is left to
    // data.Read.
    std::unique_ptr<unsigned char[]> bytes(new (std::nothrow) unsigned char[size ? size : 1]);
    if (!bytes) {
      COMLOG_E(kFailure, "fail memory allocation mit");
      return kFailure;
    }
    if (!CFileIO::ReadBinaryData(mitPath, bytes.get(), &size)) {
      COMLOG_E(kFileUnreadable, "fail read mit");
      mask[0] = 0;
      return kFileUnreadable;
    }
    // The buffer is freed when open returns, so data must not depend on it afterwards.
    if (!data.Read(bytes.get(), size, templates)) {
      COMLOG_E(kFileUnreadable, "%s", layoutFailure);
      mask[0] = 0;
      return kFileUnreadable;
    }
    return kDone;
  }

  CXmlpxdWrapper xml;
  CMitData data;
  bool fileRead = false;  // the end record is written from here on
};

// ---- Reading -------------------------------------------------------------------------------------

bool readInteger(const CMitData& data, const MitField& f, INTEGER& value) {
  if (data.GetIntegerValue(f.item, value)) return true;
  if (f.word == 1) {
    COMLOG_E(0, "CMitData::GetIntegerValue() failed. pId[%s]", f.item);
    return false;
  }
  COMLOG_D(kItemMissing, "fail get %s", f.item);
  if (!f.standIn) return false;
  if (data.GetIntegerValue(f.standIn, value)) return true;
  COMLOG_D(kItemMissing, "fail get %s", f.standIn);
  return false;
}

// The feed-adjustment block: the whole block item, else the length-prefixed payload, else the
// 20 line-feed items packed one after another. Nothing is read past the block or a value.
bool readFeedAdjust(const CMitData& data, unsigned char* block) {
  if (data.GetBinaryValue(kFeedAdjustAll, block, kFeedAdjustBytes)) return true;
  // Once the payload item exists it settles the choice: if its payload cannot be read, the
  // line-feed items are not tried.
  if (data.GetItemData(kFeedAdjustPayload)) {
    if (data.GetBinaryItemData(kFeedAdjustPayload, block, kFeedAdjustBytes)) return true;
    COMLOG_E(0, "CMitData::GetBinaryItemData() failed. [%s]", kFeedAdjustPayload);
    return false;
  }
  COMLOG_D(kItemMissing, "fail get %s", kFeedAdjustAll);
  size_t position = 0;
  for (size_t row = kMitLineFeedFirstRow; row < kMitLineFeedFirstRow + kMitLineFeedItems; ++row) {
    const char* name = CMitParam::ms_mitParamTable[row].name;
    unsigned long size = 0;
    INTEGER value = 0;
    // The size must fit both value, which is the source of the copy, and the room left in the
    // block. position never passes kFeedAdjustBytes, so the subtraction cannot wrap.
    if (!data.GetItemSize(name, &size) || size > sizeof value || size > kFeedAdjustBytes - position ||
        !data.GetIntegerValue(name, value)) {
      // Items copied before the stop are wiped, so a block whose bit stays clear holds zeros and
      // not half a set.
      std::memset(block, 0, kFeedAdjustBytes);
      return false;
    }
    std::memcpy(block + position, &value, size);
    // Items follow one another without gaps: with sizes 2, 2 and 4 they start at 0, 2 and 4.
    position += size;
  }
  return true;
}

// The panel names, one entry per "MIT_MEDIA_GLOSSARY_PANEL_LCD_NAME_<language>" item.
int readPanelNames(const CMitData& data, sMediaNames& list) {
  std::vector<std::pair<std::string, std::string>> names;
  if (!data.GetMediaNames(kPanelNamePrefix, &names)) {
    COMLOG_E(kFailure, "failed to get media names.");
    return kFailure;
  }
  // A file without panel names is no failure: the list stays null with count 0, and fillRecord
  // still sets the bit.
  if (names.empty()) return kDone;
  list.names = static_cast<MEDIA_NAME_ELEMENT*>(std::calloc(names.size(), sizeof(MEDIA_NAME_ELEMENT)));
  if (!list.names) {
    COMLOG_E(kFailure, "failed to allocate MEDIA_NAME_ELEMENT.");
    return kFailure;
  }
  for (const auto& [id, name] : names) {
    // An id equal to the bare prefix has no language part, and the whole list is refused.
    if (id.size() <= kPanelNamePrefixLength) {
      COMLOG_E(kFailure, "id is short. id[%s]", id.c_str());
      return kFailure;
    }
    MEDIA_NAME_ELEMENT& entry = list.names[list.count];
    const std::string language = id.substr(kPanelNamePrefixLength);
    // The comparison leaves room for the terminator. A long language is refused and not shortened,
    // because writePanelNames rebuilds the item id from it.
    if (language.size() >= sizeof entry.language) {
      COMLOG_E(static_cast<unsigned>(-1), "failed to copy language value.");
      return kFailure;
    }
    std::memcpy(entry.language, language.c_str(), language.size() + 1);
    entry.name = strdup(name.c_str());
    if (!entry.name) {
      COMLOG_E(kNoMemory, "failed to allocate MEDIA_NAME_ELEMENT.");
      return kNoMemory;
    }
    // Counted only after the name has been copied, so when a later entry fails releaseMediaNames
    // frees just the finished ones.
    ++list.count;
  }
  return kDone;
}

// Fills the record from the session's items; the bits read go to `got`.
int fillRecord(const CMitData& data, const unsigned long* asked, mitData* record, unsigned long* got) {
  for (const MitField& f : kFields) {
    const uint64_t bit = CMitParam::GetParamID(f.item);
    if (f.form == Form::Text) {
      std::string text;
      const bool wanted = (asked[0] & bit) != 0;
      const bool read = wanted && data.GetStringValue(f.item, text);
      if (wanted && !read) COMLOG_D(kItemMissing, "fail get %s", f.item);
      if (read) got[0] |= bit;
      // The copy is made even for an item that was not asked for or not found, so in a finished
      // record each Text field points to a string of its own. The mask tells an empty text from
      // one that was not read.
      char* copy = strdup(text.c_str());
      setTextField(record, f, copy);
      if (!copy) {
        COMLOG_E(kFailure, "fail parse %s", f.item);
        return kFailure;
      }
      continue;
    }
    const bool wordAsked = f.word == 0 || (asked[0] & MIT_MASK_WORD1) != 0;
    INTEGER value = 0;
    // The mask is tested first, so items nobody asked for cause no log lines. A missing item is
    // not an error for the call: its field stays zero and its bit stays clear.
    if (wordAsked && (asked[f.word] & bit) && readInteger(data, f, value)) {
      storeValue(f.form, value, rawField(record, f));
      got[f.word] |= bit;
    }
  }
  if ((asked[0] & kFeedAdjustBit) && readFeedAdjust(data, record->feedAdjust)) got[0] |= kFeedAdjustBit;
  if (asked[0] & MIT_MASK_PANEL_NAMES) {
    // Unlike a single missing item, a failure here fails the whole read, and readMitFile then
    // releases the record.
    if (int code = readPanelNames(data, record->panelNames); code != kDone) return code;
    got[0] |= MIT_MASK_PANEL_NAMES;
  }
  // Echoed whenever it was asked for, even if no item of word 1 was read; storeMask needs it to
  // know that mask[1] may be written.
  if (asked[0] & MIT_MASK_WORD1) got[0] |= MIT_MASK_WORD1;
  return kDone;
}

// ---- Writing -------------------------------------------------------------------------------------

bool writeField(const CMitData& data, const MitField& f, const mitData* record) {
  if (f.form == Form::Text) {
    const char* text = textField(record, f);
    unsigned long needed = 0;
    // A null text is refused, not written as an empty one, and leaves the item's bit clear.
    if (text && data.SetStringValue(f.item, text, &needed)) return true;
    COMLOG_D(kItemMissing, "fail set %s", f.item);
    return false;
  }
  const INTEGER value = loadValue(f.form, rawField(record, f));
  if (data.SetIntegerValue(f.item, value)) return true;
  if (f.word == 1) {
    COMLOG_D(0, "CMitData::SetIntegerValue() failed. pId[%s]", f.item);
    return false;
  }
  COMLOG_D(kItemMissing, "fail set %s", f.item);
  if (!f.standIn) return false;
  if (data.SetIntegerValue(f.standIn, value)) return true;
  COMLOG_D(kItemMissing, "fail set %s", f.standIn);
  return false;
}

bool writeFeedAdjust(CMitData& data, const unsigned char* block) {
  unsigned long size = 0;
  // The three layouts are tried in the same order as in readFeedAdjust, so a block goes back to
  // the place it was read from.
  if (data.GetItemSize(kFeedAdjustAll, &size)) {
    // A block item larger than the record's block would be filled from past its end.
    if (size > kFeedAdjustBytes) {
      COMLOG_E(0, "fail set %s. size[%lu]", kFeedAdjustAll, size);
      return false;
    }
    // The item's own size is written; if it is smaller than the record's block, the bytes behind
    // it are not used.
    return data.SetBinaryValue(kFeedAdjustAll, block, size);
  }
  if (data.GetItemData(kFeedAdjustPayload)) {
    if (data.SetBinaryItemData(kFeedAdjustPayload, block, kFeedAdjustBytes)) return true;
    COMLOG_E(0, "CMitData::SetBinaryItemData() failed. [%s]", kFeedAdjustPayload);
    return false;
  }
  COMLOG_D(kItemMissing, "fail set %s", kFeedAdjustAll);
  size_t position = 0;
  for (size_t row = kMitLineFeedFirstRow; row < kMitLineFeedFirstRow + kMitLineFeedItems; ++row) {
    const char* name = CMitParam::ms_mitParamTable[row].name;
    INTEGER value = 0;
    if (!data.GetItemSize(name, &size) || size > sizeof value || size > kFeedAdjustBytes - position)
      return false;
    // Only size bytes are taken from the block, and value was zeroed in this round, so a 2-byte
    // item does not pick up bytes of the one before it.
    std::memcpy(&value, block + position, size);
    if (!data.SetIntegerValue(name, value)) return false;
    position += size;
  }
  return true;
}

bool writePanelNames(const CMitData& data, const sMediaNames& list) {
  // Writing needs at least one name, although reading accepts a file with none; the panel bit then
  // stays clear.
  if (!list.names || list.count == 0) {
    COMLOG_E(0, "invalid media information.");
    return false;
  }
  for (uint64_t i = 0; i < list.count; ++i) {
    const MEDIA_NAME_ELEMENT& entry = list.names[i];
    // strnlen stops at the end of the array, so a language that fills it without a terminator is
    // still read within bounds. A language "xx" gives the prefix followed by "xx".
    const std::string id =
        kPanelNamePrefix + std::string(entry.language, strnlen(entry.language, sizeof entry.language));
    unsigned long needed = 0;
    if (!entry.name || !data.SetStringValue(id.c_str(), entry.name, &needed)) {
      COMLOG_E(0, "failed to set media name. id[%s]", id.c_str());
      return false;
    }
  }
  return true;
}

// Returns nothing because items succeed or fail one by one; the bits in got are the only report.
// The changes are made to the data in memory, not to the file.
void applyRecord(CMitData& data, const unsigned long* asked, const mitData* record, unsigned long* got) {
  for (const MitField& f : kFields) {
    const uint64_t bit = CMitParam::GetParamID(f.item);
    const bool wordAsked = f.word == 0 || (asked[0] & MIT_MASK_WORD1) != 0;
    if (wordAsked && (asked[f.word] & bit) && writeField(data, f, record)) got[f.word] |= bit;
  }
  if ((asked[0] & kFeedAdjustBit) && writeFeedAdjust(data, record->feedAdjust)) got[0] |= kFeedAdjustBit;
  if ((asked[0] & MIT_MASK_PANEL_NAMES) && writePanelNames(data, record->panelNames)) {
    got[0] |= MIT_MASK_PANEL_NAMES;
  }
  if (asked[0] & MIT_MASK_WORD1) got[0] |= MIT_MASK_WORD1;
}

void storeMask(const unsigned long* got, unsigned long* mask) {
  mask[0] = got[0];
  // The second word is written only when it was asked for, so a caller with a one-word mask is not
  // written past its end.
  if (got[0] & MIT_MASK_WORD1) mask[1] = got[1];
}

}  // namespace

int readMitFile(const char* mitPath, const char* mapPath, mitData** record, unsigned long* mask) {
  // An empty first word is refused even if mask[1] has bits, since word 1 takes effect only
  // through a bit in word 0.
  if (!mitPath || !mapPath || !record || !mask || mask[0] == 0) {
    COMLOG_E(kParameterError, "parameter error");
    return kParameterError;
  }
  COMLOG_D(0, "ReadMitFile sequence start success");
  MitSession session;
  int result = session.open(mitPath, mapPath, "fail parse read mit", mask);
  if (result == kDone) {
    // Zeroed memory makes fields that are not read come out as 0, and it lets releaseMitData work
    // on a record that was filled only in part.
    auto* out = static_cast<mitData*>(std::calloc(1, sizeof(mitData)));
    // mask[1] is looked at only when word 0 announces it, so a single-word mask is enough
    // otherwise.
    const unsigned long asked[2] = {mask[0], (mask[0] & MIT_MASK_WORD1) ? mask[1] : 0};
    unsigned long got[2] = {0, 0};
    if (!out) {
      COMLOG_E(kFailure, "fail memory allocation");
      result = kFailure;
    } else {
      result = fillRecord(session.data, asked, out, got);
    }
    if (result == kDone) {
      *record = out;
      storeMask(got, mask);
    } else {
      // out is null if the allocation failed; releaseMitData returns an error code for that, which
      // does not matter here.
      releaseMitData(out);
      mask[0] = 0;
    }
  }
  if (session.fileRead) COMLOG_D(0, "ReadMitFile end (result = %lu)", static_cast<unsigned long>(result));
  return result;
}

int writeMitFile(const char* mitPath, const char* mapPath, const mitData* record, unsigned long* mask) {
  if (!mitPath || !mapPath || !record || !mask || mask[0] == 0) {
    COMLOG_E(kParameterError, "parameter error");
    return kParameterError;
  }
  COMLOG_D(0, "WriteMitFile sequence start success");
  MitSession session;
  int result = session.open(mitPath, mapPath, "fail parse mit", mask);
  if (result == kDone) {
    const unsigned long asked[2] = {mask[0], (mask[0] & MIT_MASK_WORD1) ? mask[1] : 0};
    unsigned long got[2] = {0, 0};
    applyRecord(session.data, asked, record, got);
    // The whole record goes back in one call, so items that were not asked for keep the bytes read
    // by open. The file is written even if no item could be set, and the mask then shows no item
    // bits.
    if (!CFileIO::WriteBinaryData(mitPath, session.data.GetData(), session.data.GetSize())) {
      COMLOG_E(kFileUnwritable, "fail write mit");
      mask[0] = 0;
      result = kFileUnwritable;
    } else {
      storeMask(got, mask);
    }
  }
  if (session.fileRead) COMLOG_D(0, "WriteMitFile end (result = %lu)", static_cast<unsigned long>(result));
  return result;
}

void releaseMediaNames(sMediaNames* names) {
  if (!names) return;
  std::free(names->format_version);
  names->format_version = nullptr;
  // The test for a null array sits in the loop condition, so a count without an array frees
  // nothing.
  for (uint64_t i = 0; names->names && i < names->count; ++i) std::free(names->names[i].name);
  std::free(names->names);
  names->names = nullptr;
  // The list structure itself is not freed, as it may be part of a larger record. It is left
  // empty, so a second call does no harm.
  names->count = 0;
}

int releaseMitData(mitData* record) {
  if (!record) return kParameterError;
  for (const MitField& f : kFields) {
    // The const_cast only undoes the const that textField adds; the strings belong to the record,
    // and free ignores a null one.
    if (f.form == Form::Text) std::free(const_cast<char*>(textField(record, f)));
  }
  // The name list lies inside the record, so its contents have to go before the record does.
  releaseMediaNames(&record->panelNames);
  std::free(record);
  return kDone;
}

}  // namespace velmora::pipsmedia
