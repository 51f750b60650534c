#pragma once
// Keeps the first linked answer re-serialised as XML (by the transport) and writes it to a file.

#include <cstddef>

#include "qoltseq/response_filter.h"
#include "qoltseq/response_writer.h"

class CRawFilter : public CResponseFilter, public CResponseWriter {
 public:
  CRawFilter() = default;
  ~CRawFilter() override;

  // Serialises the first linked answer; 0, 1 without answers, 7, or the mapped transport code.
  virtual unsigned setup();
  using CResponseWriter::write;
  virtual unsigned write(const char* path) const;

  const unsigned char* xml() const { return m_xml; }
  size_t xmlSize() const { return m_xmlSize; }

 private:
  void dropXml();

  unsigned char* m_xml = nullptr;
  size_t m_xmlSize = 0;
};
