#pragma once
// Binding to the transport plug-in "qelbclpicott.plugin" (one loaded reference, one connection
// handle), and the key/value readers over answer trees. The plug-in is loaded and its entry points
// looked up once per process; every object refers to that one binding.
//
// Exactly one owner destroys a CPicottMng: answers must go back through the same loaded
// transport, so the session passes from a sequence to the response filter holding its answers.

#include <cstddef>
#include <cstdint>
#include <string>

#include "picott/pipico_error.h"
#include "picott/pipico_parser.h"
#include "velmora/qolt_transport.h"

// Number types of SetKeyNumericalValue / setNumericalNodeValue (32-bit results).
enum : int {
  PIPICO_NUM_INT32 = 0,      // decimal signed
  PIPICO_NUM_UINT32 = 1,     // decimal unsigned
  PIPICO_NUM_HEX_INT32 = 2,  // hexadecimal signed
  PIPICO_NUM_HEX_UINT32 = 3  // hexadecimal unsigned
};

class CPicottMng final {
 public:
  struct LoadedTransport;  // the loaded plug-in and its entry points (opaque)

  CPicottMng();
  ~CPicottMng();  // Terminate when connected, then releases the bundle
  CPicottMng(const CPicottMng&) = delete;
  CPicottMng& operator=(const CPicottMng&) = delete;

  // Loads the transport (once) and opens a connection; a second call while connected is a no-op.
  virtual bool Initialize(const _tagConnectInfo* connection, unsigned portType, const char* service,
                          const char* operation);
  virtual void Terminate();

  // retry2's upper 16 bits are the flag bits of the extended retry record; extValue is the 16-bit
  // value of extension entry 0 (only its low 10 bits fit beside the attempt number).
  unsigned SendCommand(const _tagConnectInfo* connection, const _tagCommRetry* retry,
                       const _tagCommRetry* retry2, unsigned attempt, uint16_t extValue,
                       const _tagCmdSpec* request, const _tagXmlNameSpace* namespaces,
                       unsigned long namespaceCount, _tagCmdSpec** answers, unsigned* answerCount,
                       const tagPICOTT_CALLBACK_INFO* callbacks, unsigned callbackCount);
  void FreeCommandResponse(_tagCmdSpec* answers, unsigned count);

  // Uses its own short-lived reference to the transport.
  static unsigned CreateXMLfromCmdSpec(const _tagCmdSpec* record, char* buffer, unsigned long bufferSize,
                                       unsigned long* sizeOut, const _tagXmlNameSpace* namespaces,
                                       unsigned long namespaceCount);

  bool IsBidiOn() const { return m_bidi; }

  // The extended retry word handed to the transport (exposed for tests).
  static uint32_t ExtendedRetryWord(uint32_t flagWord, unsigned attempt, uint16_t extValue);

  // Key/value readers; no transport needed. Results are PIPICO_* codes.
  static unsigned AllocAndCopyMemory(const char* text, char** out);
  static unsigned GetFirstElementOrFirstAttributeValueAllocAndCopyMemory(const char* name,
                                                                         const _tagXmlElemKeyValue* node,
                                                                         char** out, bool attribute,
                                                                         bool required);
  static unsigned allocAndSetNodeValue(const char* name, const _tagXmlElemKeyValue* node, char** out,
                                       bool attribute, bool required);
  // allocAndSetNodeValue of an element already found (null: absent).
  static unsigned allocAndSetFoundValue(const char* name, const _tagXmlElemKeyValue* found, char** out,
                                        bool required);
  static unsigned SetKeyNumericalValue(const char* key, const _tagXmlElemKeyValue* node, void* out, int type,
                                       bool attribute, bool required);
  static unsigned setNumericalNodeValue(const char* key, const _tagXmlElemKeyValue* node, void* out, int type,
                                        bool attribute, bool required);
  // setNumericalNodeValue of an element already found (null: absent).
  static unsigned setNumericalFoundValue(const char* key, const _tagXmlElemKeyValue* found, void* out,
                                         int type, bool required);
  static XmlNodeList GetXmlElemKeyValueList(const _tagCmdSpec* record, const char* name);
  static const _tagXmlElemKeyValue* GetFirstXmlElemKeyValue(const _tagCmdSpec* record, const char* name);
  static std::string GetFirstElementValue(const _tagCmdSpec* record, const char* name, bool& found);

 private:
  // The process's binding, loaded on first use; null (with the log lines) while it cannot be.
  static const LoadedTransport* LoadPlugin();

  const LoadedTransport* m_dllHandle = nullptr;
  bool m_bidi = true;
  HPICOTT m_hpicott = nullptr;
};
