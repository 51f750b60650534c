// The POP header exports: each call binds the XML plug-in for itself and reads or writes one file.
#include "pop_header.h"

#include <new>

#include "comlog/comlog.h"
#include "pop_header_parser.h"
#include "velmora/pips_config.h"
#include "xmlpxdWrapper/xmlpxd_wrapper.h"

// Allocates, fills, frees and writes POP header records, leaving the XML work to a parser built on
// a wrapper that lives for one call. A successful read hands the caller a heap record, which must
// go back through the release function because its strings and array are separate new[] blocks. A
// write only borrows the record.
int localReadPopHeaderFile(const char* path, popHeader** header) {
  if (!path || !header) {
    COMLOG_E(PIPS_ERR_PARAMETER, "parameter error");
    return PIPS_ERR_PARAMETER;
  }
  COMLOG_D(0, "ReadPopHeaderFile sequence start success");
  CXmlpxdWrapper wrapper;
  if (!wrapper.Initialize()) {
    COMLOG_E(PIPS_ERR_GENERAL, "fail xmlparser initiallize");
    return PIPS_ERR_GENERAL;
  }
  popHeader* record = new (std::nothrow) popHeader{};
  if (!record) {
    COMLOG_E(PIPS_ERR_NO_MEMORY, "fail memory allocation popHeader");
    return PIPS_ERR_NO_MEMORY;
  }
  const int result = CPopHeaderParser(&wrapper).GetDataFromFile(path, record);
  // Missing or empty items still yield a usable record, so the caller owns one after these two
  // nonzero results as well. After any other failure the caller's pointer is not touched.
  if (result == 0 || result == PIPS_ERR_NOT_FOUND || result == PIPS_ERR_EMPTY_VALUE) {
    *header = record;
  } else {
    COMLOG_E(static_cast<unsigned>(result), "fail get PopHeaderFile");
    localReleasePopHeaderData(record);
  }
  COMLOG_D(static_cast<unsigned>(result), "ReadPopHeaderFile end (result = %lu)",
           static_cast<unsigned long>(result));
  return result;
}

int localReleasePopHeaderData(popHeader* header) {
  if (!header) {
    COMLOG_E(PIPS_ERR_PARAMETER, "parameter error");
    return PIPS_ERR_PARAMETER;
  }
  if ((header->papertype_num == 0) != (header->papertype_info == nullptr)) {
    COMLOG_E(PIPS_ERR_INVALID_RESPONSE, "papertype_num and papertype_info disagree");
    return PIPS_ERR_INVALID_RESPONSE;
  }
  // After a read that stopped halfway, the later ids are still null from the zeroed array, and
  // delete[] ignores null.
  for (uint32_t i = 0; i < header->papertype_num; ++i) delete[] header->papertype_info[i].id;
  delete[] header->papertype_info;
  delete[] header->db_format_ver;
  delete header;
  return 0;
}

int localWritePopHeaderFile(const char* path, const popHeader* header) {
  if (!path || !header) {
    COMLOG_E(PIPS_ERR_PARAMETER, "parameter error");
    return PIPS_ERR_PARAMETER;
  }
  CXmlpxdWrapper wrapper;
  if (!wrapper.Initialize()) {
    COMLOG_E(PIPS_ERR_GENERAL, "fail xmlparser initiallize");
    return PIPS_ERR_GENERAL;
  }
  return CPopHeaderParser(&wrapper).WriteDataToFile(path, header);
}
