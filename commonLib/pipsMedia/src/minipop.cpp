// mini-POP archives: the prefix of the type string, spreading, archiving, reordering and the
// list of stored names. The tar library's own codes are logged there and replaced here.
#include "minipop.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "admbase/admbase.h"
#include "comlog/comlog.h"
#include "tarLib/tar_lib.h"
#include "velmora/pips_config.h"

namespace tar = velmora::tarlib;

namespace velmora::pipsmedia {
// Decodes, lists, unpacks, packs and reorders mini-POP tar archives. The archive functions check
// their pointers, call the tar library and turn its outcome into a code for the exports. Records
// handed out belong to the caller and must go back to the matching release function, since
// prefixes come from new[] while path lists come from calloc and strdup. The prefix decoder keeps
// its own copy of the type text inside the record, and short texts leave the optional fields as
// they were.
const std::vector<std::string>& kMiniPopOrderWords =
    *new const std::vector<std::string>{"miniPOP_", "MIT", "HMI1", "HMI2", "HMI3", "HMN"};
}  // namespace velmora::pipsmedia

using velmora::pipsmedia::kMiniPopFormatVersion;
using velmora::pipsmedia::kMiniPopOrderWords;

namespace {

enum class Base { kDecimal, kHexadecimal };

// Characters [first, first + count) of text as a number; false when any is missing or the
// piece is not a number of that base.
bool decodePiece(const char* text, size_t length, size_t first, size_t count, Base base, uint32_t* value) {
  // The length is checked before the piece is cut out, because the string constructor copies count
  // characters without looking for a terminator.
  if (length < first + count) return false;
  const std::string piece(text + first, count);
  return base == Base::kDecimal ? admbase::string10_to_uint32(piece.c_str(), value)
                                : admbase::string16_to_uint32(piece.c_str(), value);
}

}  // namespace

int ConvertPrefixToMiniPopInfo(const std::string& typeText, miniPOPInfo* info) {
  if (!info) {
    COMLOG_E(PIPS_ERR_PARAMETER, "invalid parameter.");
    return PIPS_ERR_PARAMETER;
  }
  char* prefix = new (std::nothrow) char[typeText.size() + 1];
  if (!prefix) {
    COMLOG_E(PIPS_ERR_NO_MEMORY, "fail memory allocation prefix");
    return PIPS_ERR_NO_MEMORY;
  }
  if (admbase::widecharcpy(prefix, typeText.size() + 1, typeText.c_str()) != 0) {
    delete[] prefix;
    COMLOG_E(PIPS_ERR_GENERAL, "fail parse prefix");
    return PIPS_ERR_GENERAL;
  }
  // From here on info owns the copy. The fail helper frees it and sets the pointer back to null,
  // so a caller that deletes the prefix after an error does not free it twice.
  info->prefix = prefix;
  const size_t length = std::strlen(prefix);
  auto fail = [&](const char* what) {
    delete[] info->prefix;
    info->prefix = nullptr;
    COMLOG_E(PIPS_ERR_GENERAL, "%s", what);
    return PIPS_ERR_GENERAL;
  };
  uint32_t value = 0;
  // The text is cut at fixed positions. For example "010218A20103" gives type 1, minipopVersion 2,
  // usbId 0x18A2, minipopFormatVersion 1 and calibLinkGroup 3; characters after the twelfth are
  // kept in prefix but not decoded.
  if (!decodePiece(prefix, length, 0, 2, Base::kDecimal, &value)) return fail("fail parse type");
  info->type = static_cast<uint8_t>(value);
  if (!decodePiece(prefix, length, 2, 2, Base::kDecimal, &value)) return fail("fail parse minipopVersion");
  info->minipopVersion = static_cast<uint8_t>(value);
  if (!decodePiece(prefix, length, 4, 4, Base::kHexadecimal, &value)) return fail("fail parse usbId");
  info->usbId = static_cast<uint16_t>(value);
  // The first eight characters are required and the rest is optional. With eight or nine
  // characters the call succeeds and does not touch the two remaining fields, so the caller should
  // zero the record beforehand.
  if (length < 10) {
    COMLOG_D(0, "minipopFormatVersion is empty");
    COMLOG_D(0, "calibLinkGroup is empty");
    return 0;
  }
  if (!decodePiece(prefix, length, 8, 2, Base::kDecimal, &value))
    return fail("fail parse minipopFormatVersion");
  info->minipopFormatVersion = static_cast<uint16_t>(value);
  // Ten or eleven characters end here with success; a lone eleventh character is ignored, not
  // refused.
  if (length < 12) {
    COMLOG_D(0, "calibLinkGroup is empty");
    return 0;
  }
  if (!decodePiece(prefix, length, 10, 2, Base::kDecimal, &value)) return fail("fail parse calibLinkGroup");
  info->calibLinkGroup = static_cast<uint8_t>(value);
  return 0;
}

// Fetches the type text from the archive and decodes it into a new record. The caller's pointer is
// written only once decoding has worked, so after an error code it still holds its old value.
int localReadMiniPOPInfo(const char* tarFilePath, miniPOPInfo** info) {
  if (!tarFilePath || !info) {
    COMLOG_E(PIPS_ERR_PARAMETER, "parameter error");
    return PIPS_ERR_PARAMETER;
  }
  COMLOG_D(0, "ReadMiniPOPInfo sequence start success");
  std::string type;
  if (tar::getMinipopType(tarFilePath, &type) != tar::kTarSuccess) {
    COMLOG_E(PIPS_ERR_GENERAL, "fail get miniPopPrefix");
    return PIPS_ERR_GENERAL;
  }
  // The braces zero the record: optional fields missing from the type text then read 0, and prefix
  // is null if the conversion stops before setting it.
  miniPOPInfo* record = new (std::nothrow) miniPOPInfo{};
  if (!record) {
    COMLOG_E(PIPS_ERR_NO_MEMORY, "fail memory allocation miniPopInfo");
    return PIPS_ERR_NO_MEMORY;
  }
  if (const int converted = ConvertPrefixToMiniPopInfo(type, record); converted != 0) {
    // The conversion leaves prefix null when it fails, and delete[] on null does nothing, so this
    // line holds whichever step failed.
    delete[] record->prefix;
    delete record;
    COMLOG_E(static_cast<unsigned>(converted), "ConvertPrefixToMiniPopInfo() failed. miniPopPrefix[%s]",
             type.c_str());
    return converted;
  }
  *info = record;
  return 0;
}

int localReleaseMiniPopInfo(miniPOPInfo* info) {
  if (!info) {
    COMLOG_E(PIPS_ERR_PARAMETER, "parameter error");
    return PIPS_ERR_PARAMETER;
  }
  // The prefix was made with new[] and the record with new, so the two forms of delete must stay
  // as they are.
  delete[] info->prefix;
  delete info;
  return 0;
}

int localSpreadMiniPOP(const char* tarFilePath, const char* directoryPath) {
  if (!tarFilePath || !directoryPath) {
    COMLOG_E(PIPS_ERR_PARAMETER, "parameter error");
    return PIPS_ERR_PARAMETER;
  }
  COMLOG_D(0, "SpreadMiniPOP sequence start success");
  if (tar::expandTarFile(tarFilePath, directoryPath, 0, nullptr) != tar::kTarSuccess) {
    COMLOG_E(MEDIA_ERR_SPREAD_MINIPOP, "fail expand tar file");
    return MEDIA_ERR_SPREAD_MINIPOP;
  }
  COMLOG_D(0, "SpreadMiniPOP end (result = %lu)", 0ul);
  return 0;
}

int localArchiveMiniPOP(const char* sourceDirectory, const char* tarFilePath, const char* paperType) {
  if (!sourceDirectory || !tarFilePath || !paperType) {
    COMLOG_E(PIPS_ERR_PARAMETER, "parameter error");
    return PIPS_ERR_PARAMETER;
  }
  COMLOG_D(0, "ArchiveMiniPOP sequence start success (PaperType = %s)", paperType);
  unsigned int status = 0;
  const std::vector<std::string> items = CpipsMediaObjcUtil().contentsOfDirectory(sourceDirectory, &status);
  // contentsOfDirectory has already logged the reason, so nothing is logged again. An empty folder
  // gives status 0 and an empty list, which still goes to archiveTarFile.
  if (status != 0) return MEDIA_ERR_ARCHIVE_MINIPOP;
  if (tar::archiveTarFile(items, tarFilePath, paperType) != tar::kTarSuccess) {
    COMLOG_E(MEDIA_ERR_ARCHIVE_MINIPOP, "fail archiveTarFile");
    return MEDIA_ERR_ARCHIVE_MINIPOP;
  }
  COMLOG_D(0, "ArchiveMiniPOP end (result = %lu)", 0ul);
  return 0;
}

int localSortFileOrderOnMiniPOP(const char* sourcePath, const char* destPath, int tarVersion) {
  if (!sourcePath || !destPath) {
    COMLOG_E(PIPS_ERR_PARAMETER, "parameter error");
    return PIPS_ERR_PARAMETER;
  }
  COMLOG_D(0, "SortFileOrderOnMiniPOP sequence start success");
  // Only kMiniPopFormatVersion is accepted, so a tarVersion of 2 is refused before the tar library
  // is called for either path.
  if (tarVersion != static_cast<int>(kMiniPopFormatVersion)) {
    COMLOG_E(PIPS_ERR_PARAMETER, "fail mismatch qoltCmdTarVersion");
    return PIPS_ERR_PARAMETER;
  }
  if (tar::remakeTarFile(sourcePath, destPath, kMiniPopOrderWords, kMiniPopFormatVersion) !=
      tar::kTarSuccess) {
    COMLOG_E(MEDIA_ERR_SORT_MINIPOP, "fail remakeTarFile");
    return MEDIA_ERR_SORT_MINIPOP;
  }
  COMLOG_D(0, "SortFileOrderOnMiniPOP end (result = %lu)", 0ul);
  return 0;
}

int localReadArchivedPaths(const char* tarFilePath, archivedPathInfo** paths, unsigned int* count) {
  if (!tarFilePath || !paths || !count) {
    COMLOG_E(PIPS_ERR_PARAMETER, "parameter error");
    return PIPS_ERR_PARAMETER;
  }
  COMLOG_D(0, "ReadArchivedPaths start (FilePath = %s)", tarFilePath);
  std::vector<std::string> names;
  if (const int listed = tar::getArchivedPathList(tarFilePath, &names); listed != tar::kTarSuccess) {
    COMLOG_E(static_cast<unsigned>(listed), "fail getArchivedPathList (tarFilePath = %s, ret = %u",
             tarFilePath, static_cast<unsigned>(listed));
    // Only a missing archive gets a code of its own; the other tar failures become
    // PIPS_ERR_GENERAL. The outputs are not written on this way out.
    return listed == tar::kTarNotFound ? MEDIA_ERR_ARCHIVE_NOT_FOUND : static_cast<int>(PIPS_ERR_GENERAL);
  }
  // An archive that lists no names is not a success: the outputs are cleared and
  // PIPS_ERR_NOT_FOUND is returned, which differs from the code for a missing archive.
  if (names.empty()) {
    *paths = nullptr;
    *count = 0;
    COMLOG_D(0, "number of archived paths is 0");
    return PIPS_ERR_NOT_FOUND;
  }
  // The array must come from the malloc family because localReleaseArchivedPaths hands it to free.
  auto* records = static_cast<archivedPathInfo*>(std::calloc(names.size(), sizeof(archivedPathInfo)));
  if (!records) {
    COMLOG_E(PIPS_ERR_NO_MEMORY, "fail memory allocation");
    return PIPS_ERR_NO_MEMORY;
  }
  for (size_t i = 0; i < names.size(); ++i) {
    records[i].path = strdup(names[i].c_str());
    records[i].index = i;
    if (!records[i].path) {
      // Passing i releases just the entries whose copy worked. If the third strdup fails, i is 2
      // and paths 0 and 1 are freed along with the array.
      localReleaseArchivedPaths(records, static_cast<unsigned int>(i));
      *paths = nullptr;
      *count = 0;
      COMLOG_E(PIPS_ERR_NO_MEMORY, "fail memory allocation");
      return PIPS_ERR_NO_MEMORY;
    }
  }
  *paths = records;
  *count = static_cast<unsigned int>(names.size());
  COMLOG_D(0, "ReadArchivedPaths end (result = %lu)", 0ul);
  return 0;
}

void localReleaseArchivedPaths(archivedPathInfo* paths, unsigned int count) {
  if (!paths) {
    COMLOG_E(PIPS_ERR_PARAMETER, "invalid parameter.");
    return;
  }
  // count has to be the number localReadArchivedPaths reported: a smaller one leaks paths and a
  // larger one reads past the array.
  for (unsigned int i = 0; i < count; ++i) std::free(paths[i].path);
  std::free(paths);
}

void localReleaseMiniPopInfoEx(MINIPOP_INFO_EX* list, unsigned int count) {
  if (!list) {
    COMLOG_D(PIPS_ERR_PARAMETER, "invalid parameter.");
    return;
  }
  for (unsigned int i = 0; i < count; ++i) {
    // Ownership is mixed here: each prefix is released with delete[], while folderPath and the
    // list itself go to free. Code that builds such a list must allocate each part accordingly.
    delete[] list[i].info.prefix;
    list[i].info.prefix = nullptr;
    std::free(list[i].folderPath);
    list[i].folderPath = nullptr;
  }
  std::free(list);
}
