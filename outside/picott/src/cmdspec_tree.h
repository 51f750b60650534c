#pragma once
// Conversions between the command records of the transport interface and the wire document, and
// the ownership of answer records (calloc/strdup/malloc, released by freeAnswers).

#include <string>
#include <vector>

#include "qoltwire/command_document.h"
#include "velmora/qolt_transport.h"

namespace velmora::picott {

// The namespaces handed to SendCommand / CreateXMLfromCmdSpec; 6 for a bad array.
unsigned namespacesFrom(const tagXmlNameSpace* namespaces, unsigned long count,
                        std::vector<velmora::qoltwire::Namespace>& out);
// The common namespace to declare beside them: same host as the vendor namespace when given.
std::string commonNamespaceFor(const std::vector<velmora::qoltwire::Namespace>& namespaces);

// Reads a request record (texts must be terminated within their arrays, trees bounded);
// 0, or 6 for a malformed record, 7 when memory runs out.
unsigned documentFromRecord(const tagCmdSpec& record, velmora::qoltwire::Document& out);

// The XML text of a record; 0, 6 or 7.
unsigned xmlFromRecord(const tagCmdSpec& record, const std::vector<velmora::qoltwire::Namespace>& namespaces,
                       std::string& xml);

// Fills an answer record; appData is moved into a malloc'ed block. 0, 7, or 8 when a text does not
// fit the record.
unsigned recordFromDocument(const velmora::qoltwire::Document& doc, std::string* appData, tagCmdSpec& out);

void freeRecord(tagCmdSpec& record);
void freeAnswers(tagCmdSpec* answers, unsigned count);

}  // namespace velmora::picott
