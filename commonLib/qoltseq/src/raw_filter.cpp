/*
 * Renders the linked response as XML text and keeps it for write. setup has to succeed first; it
 * replaces the text of an earlier run, and after a failure write is handed a null buffer of size
 * 0.
 */
#include "qoltseq/raw_filter.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "logsink/logsink.h"
#include "picott/picott_mng.h"
#include "picott/pipico_error.h"
#include "velmora/pips_config.h"

CRawFilter::~CRawFilter() { dropXml(); }

void CRawFilter::dropXml() {
  free(m_xml);
  m_xml = nullptr;
  m_xmlSize = 0;
}

unsigned CRawFilter::setup() {
  dropXml();
  const tagCmdSpec* answer = linkedResponse();
  if (answer == nullptr || linkedResponseCount() == 0) {
    COMLOG_E(0, "CRawFilter::setup() called while response is not retrieved.");
    return PIPS_ERR_GENERAL;
  }
  tagXmlNameSpace ns{strdup(QOLT_NS_VENDOR_PREFIX), strdup(QOLT_NS_VENDOR_URI)};
  // Frees both namespace strings and has to run on each way out; free accepts the null left by a
  // failed strdup.
  auto releaseNs = [&ns] {
    free(ns.pPrefix);
    free(ns.pUri);
  };
  if (ns.pPrefix == nullptr || ns.pUri == nullptr) {
    COMLOG_E(0, "memory shortage in CRawFilter::setup.");
    releaseNs();
    return PIPS_ERR_NO_MEMORY;
  }
  unsigned long needed = 0;
  // The null buffer makes this a size query; the second call below produces the text.
  unsigned code = CPicottMng::CreateXMLfromCmdSpec(answer, nullptr, 0, &needed, &ns, 1);
  if (code != 0) {
    COMLOG_E(code, "CreateXMLfromCmdSpec for size query failed.");
    releaseNs();
    return pipico::errorCodeConvertPicott2Pips(code);
  }
  // One byte more for the terminator; a size that leaves no room for it cannot be allocated.
  auto* bytes = needed < ULONG_MAX ? static_cast<unsigned char*>(malloc(needed + 1)) : nullptr;
  if (bytes == nullptr) {
    COMLOG_E(0, "memory shortage in CRawFilter::setup [%d bytes].", static_cast<int>(needed));
    releaseNs();
    return PIPS_ERR_NO_MEMORY;
  }
  unsigned long written = 0;
  code = CPicottMng::CreateXMLfromCmdSpec(answer, reinterpret_cast<char*>(bytes), needed, &written, &ns, 1);
  releaseNs();
  // written becomes an index below, so a value beyond needed would put the terminator outside the
  // buffer.
  if (code == 0 && written > needed) {
    COMLOG_E(0, "CreateXMLfromCmdSpec reported %lu bytes in a buffer of %lu.", written, needed);
    code = PICOTT_E_INVALID_RESPONSE;
  }
  if (code != 0) {
    COMLOG_E(code, "CreateXMLfromCmdSpec failed.");
    free(bytes);
    return pipico::errorCodeConvertPicott2Pips(code);
  }
  // Fits because of the extra byte: with needed at 500 the buffer has 501 bytes and index 500 is
  // the last. m_xmlSize leaves the terminator out.
  bytes[written] = '\0';
  m_xml = bytes;
  m_xmlSize = written;
  return 0;
}

unsigned CRawFilter::write(const char* path) const { return CResponseWriter::write(path, m_xml, m_xmlSize); }
