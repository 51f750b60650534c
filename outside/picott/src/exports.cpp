// The entry points of "qelbclpicott.plugin". No exception leaves them.

#include <cstring>
#include <new>
#include <string>

#include "cmdspec_tree.h"
#include "connection.h"
#include "exchange.h"
#include "logsink/logsink.h"
#include "velmora/export_guard.h"

// Carries C calls through to a Connection: Initialize opens one and returns its handle,
// SendCommand looks the handle up and runs one exchange on it, and Terminate closes it. On the way
// out a request record becomes XML text, which RequestBody and Exchange then use; Exchange::finish
// fills in the answers, and these go back through freeCommandResponse. CreateXMLfromCmdSpec stops
// at the XML text and needs no handle.
#define PICOTT_EXPORT extern "C" __attribute__((visibility("default")))

using namespace velmora::picott;

PICOTT_EXPORT HPICOTT Initialize(const _tagConnectInfo* connection, unsigned portType, const char* service,
                                 const char* operation) {
  // Checked here because the lambda below dereferences the pointer.
  if (!connection) return nullptr;
  return velmora::guardExport(nullptr, nullptr,
                              [&] { return Connection::open(*connection, portType, service, operation); });
}

PICOTT_EXPORT unsigned SendCommand(const _tagConnectInfo* connection, const _tagCommRetry* /*retry*/,
                                   const _tagCommRetry* /*retryExt*/, const _tagCmdSpec* request,
                                   const _tagXmlNameSpace* namespaces, unsigned long namespaceCount,
                                   _tagCmdSpec** answers, unsigned* answerCount, bool* bidirectional,
                                   HPICOTT handle, const tagPICOTT_CALLBACK_INFO* callbacks,
                                   unsigned callbackCount) {
  // Time-outs are not retried here: the sequence layer repeats whole runs.
  if (answers) *answers = nullptr;
  // Both outputs are cleared before any check can fail, so a caller that ignores the result finds
  // no stale answers.
  if (answerCount) *answerCount = 0;
  // Null callbacks pass only with a count of 0, and a count of 65 is refused even with a valid
  // array.
  if (!answers || !answerCount || !request || (callbackCount && !callbacks) || callbackCount > 64)
    return PICOTT_E_PARAMETER;
  Connection* conn = Connection::fromHandle(handle);
  if (!conn) {
    COMLOG_E(0, "picott: SendCommand with an unknown handle");
    return PICOTT_E_PARAMETER;
  }
  return velmora::guardExport(PICOTT_E_NO_MEMORY, PICOTT_E_GENERAL, [&]() -> unsigned {
    std::vector<velmora::qoltwire::Namespace> ns;
    if (unsigned r = namespacesFrom(namespaces, namespaceCount, ns)) return r;
    std::string xml;
    // Reads ns, so it has to run before ns is moved into the Exchange below.
    if (unsigned r = xmlFromRecord(*request, ns, xml)) {
      COMLOG_E(r, "picott: the request record cannot be written as a command document");
      return r;
    }
    RequestBody body;
    if (unsigned r = body.build(*request, xml)) return r;
    // A copy, so that the cancel check set below lasts for this call and the connection keeps its
    // own.
    tagConnectInfo info = conn->info();
    if (connection) {  // the cancel check of the record in hand
      info.pfnCancelCheck = connection->pfnCancelCheck;
      info.pCancelCheckArg = connection->pCancelCheckArg;
    }
    // strnlen stops at the end of the array, as the name may fill it without a terminator.
    const std::string operation(request->operation, strnlen(request->operation, sizeof request->operation));
    Exchange exchange(info, conn->settings(), callbacks, callbackCount, std::move(ns), operation);
    const unsigned r = conn->exchange(exchange, body);
    // kStopExpectedAnswer is nonzero yet counts as success: the exchange was stopped with its
    // answer in hand.
    if (r != 0 && r != kStopExpectedAnswer) return r;
    // Left untouched on the earlier returns, but already set if finish then fails.
    if (bidirectional) *bidirectional = true;
    return exchange.finish(answers, answerCount);
  });
}

PICOTT_EXPORT void freeCommandResponse(_tagCmdSpec* answers, unsigned count) {
  velmora::guardExport([&] { freeAnswers(answers, count); });
}

PICOTT_EXPORT unsigned Terminate(HPICOTT handle) {
  return velmora::guardExport(PICOTT_E_GENERAL, PICOTT_E_GENERAL, [&]() -> unsigned {
    return Connection::close(handle) ? PICOTT_OK : PICOTT_E_PARAMETER;
  });
}

// With a null buffer reports the length of the XML text (no terminator counted); with a buffer of
// at least that length writes the text, and a terminator when there is room for one.
PICOTT_EXPORT unsigned CreateXMLfromCmdSpec(const _tagCmdSpec* record, char* buffer, unsigned long bufferSize,
                                            unsigned long* sizeOut, const _tagXmlNameSpace* namespaces,
                                            unsigned long namespaceCount) {
  if (!record || !sizeOut) return PICOTT_E_PARAMETER;
  return velmora::guardExport(PICOTT_E_NO_MEMORY, PICOTT_E_GENERAL, [&]() -> unsigned {
    std::vector<velmora::qoltwire::Namespace> ns;
    if (unsigned r = namespacesFrom(namespaces, namespaceCount, ns)) return r;
    std::string xml;
    if (unsigned r = xmlFromRecord(*record, ns, xml)) return r;
    *sizeOut = xml.size();
    // The length is stored by now, so even a call refused here or on the next line learns the size
    // it needs.
    if (!buffer) return bufferSize == 0 ? PICOTT_OK : PICOTT_E_PARAMETER;
    if (bufferSize < xml.size()) return PICOTT_E_PARAMETER;
    std::memcpy(buffer, xml.data(), xml.size());
    // A 10-byte text in a 10-byte buffer gets no terminator; in an 11-byte one it does.
    if (bufferSize > xml.size()) buffer[xml.size()] = '\0';
    return PICOTT_OK;
  });
}
