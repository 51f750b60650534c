// The transport's answer side as a carrier drives it: Content-Type, answer bytes in pieces through
// the multipart decoder into answer documents (interim answers go to the wait callbacks as records,
// final answers with "qolt:datasize" to the data-size callback), then the answer records and their
// release.
// Input: byte 0 (low 4 bits: piece size, 0 whole; bit 4: the expected-answer wait accepts the
// first interim answer; bit 5: the data-size callback refuses), then the Content-Type value up
// to the first '\n', then the answer body.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "cmdspec_tree.h"
#include "exchange.h"
#include "velmora/qolt_transport.h"

namespace {

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
  }
}

size_t touch(const tagXmlElemKeyValue& n) {
  check(n.pName && n.pValue, "names and values are set");
  size_t sum = std::strlen(n.pName) + std::strlen(n.pValue);
  for (uint32_t i = 0; i < n.attrNum; ++i)
    sum += std::strlen(n.pAttrs[i].pName) + std::strlen(n.pAttrs[i].pValue);
  for (uint32_t i = 0; i < n.childNum; ++i) sum += touch(n.pChildren[i]);
  return sum;
}

void touchRecord(const tagCmdSpec* r) {
  if (!r) return;
  check(std::memchr(r->service, 0, sizeof r->service) && std::memchr(r->operation, 0, sizeof r->operation),
        "record texts terminated");
  for (uint32_t i = 0; i < r->paramSetNum; ++i) touch(r->pParamSet[i]);
  if (r->appDataSize) check(r->pAppData != nullptr, "application data block");
  volatile unsigned char sink = 0;
  for (uint32_t i = 0; i < r->appDataSize; ++i) sink = sink + r->pAppData[i];
}

unsigned onWait(tagCmdSpec* answer, void*, void*) {
  touchRecord(answer);
  return 0;
}

unsigned onExpected(tagCmdSpec* answer, void* accept, void*) {
  touchRecord(answer);
  return answer && *static_cast<bool*>(accept) ? 1u : 0u;
}

unsigned onDataSize(tagCmdSpec* answer, void* refuse, void*) {
  touchRecord(answer);
  return *static_cast<bool*>(refuse) ? 1u : 0u;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  const size_t piece = data[0] & 0x0F;
  bool acceptInterim = (data[0] & 0x10) != 0;
  bool refuseDataSize = (data[0] & 0x20) != 0;
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  size_t eol = rest.find('\n');
  if (eol == std::string_view::npos) return 0;
  std::string contentType(rest.substr(0, eol));
  std::string_view body = rest.substr(eol + 1);

  tagConnectInfo connection{};
  velmora::picott::TransportSettings settings;
  settings.maxAnswerBytes = 1u << 20;
  tagPICOTT_CALLBACK_INFO callbacks[3] = {};
  callbacks[0].pfnCallback = onWait;
  callbacks[0].kind = PICOTT_CALLBACK_RESPONSE_WAIT;
  callbacks[1].pfnCallback = onExpected;
  callbacks[1].pArg1 = &acceptInterim;
  callbacks[1].kind = PICOTT_CALLBACK_EXP_RESPONSE_WAIT;
  callbacks[2].pfnCallback = onDataSize;
  callbacks[2].pArg1 = &refuseDataSize;
  callbacks[2].kind = PICOTT_CALLBACK_DATASIZE;
  std::vector<velmora::qoltwire::Namespace> namespaces = {{"vzq", QOLT_NS_VENDOR_URI}};

  velmora::picott::Exchange exchange(connection, settings, callbacks, 3, namespaces, "GetStatus");
  if (!exchange.beginAnswer(contentType)) return 0;
  unsigned stop = 0;
  const size_t step = piece ? piece : (body.empty() ? 1 : body.size());
  for (size_t at = 0; at < body.size() && !stop; at += step)
    stop = exchange.feed(body.data() + at, std::min(step, body.size() - at));
  if (stop && stop != velmora::picott::kStopExpectedAnswer) return 0;

  tagCmdSpec* answers = nullptr;
  unsigned count = 0;
  if (exchange.finish(&answers, &count) == 0) {
    check(answers != nullptr && count > 0, "a successful finish hands out answers");
    for (unsigned i = 0; i < count; ++i) touchRecord(&answers[i]);
    velmora::picott::freeAnswers(answers, count);
  }
  return 0;
}
