#pragma once
// The calibration applications' one binding of the XML parser plug-in, and the list of node
// handles its list queries fill. Every status out-parameter gets 0 on success; an entry point
// that is not bound gives 1.

#include <velmora/xmlpxd_api.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "calibCtrl/api_proxy.h"

class CPNodeList {
 public:
  CPNodeList() = default;
  explicit CPNodeList(bool autorelease) : autorelease_(autorelease) {}
  explicit CPNodeList(std::vector<void*> nodes) : nodes_(std::move(nodes)) {}
  ~CPNodeList();
  CPNodeList(const CPNodeList&) = delete;
  CPNodeList& operator=(const CPNodeList&) = delete;

  void setAutorelease(bool autorelease) { autorelease_ = autorelease; }
  bool isAutorelease() const { return autorelease_; }
  size_t size() const { return nodes_.size(); }
  void pushBack(void* node) { nodes_.push_back(node); }
  std::vector<void*>::const_iterator begin() const { return nodes_.begin(); }
  std::vector<void*>::const_iterator end() const { return nodes_.end(); }
  // Frees every handle through the shared proxy and empties the list.
  void deleteAll();

 private:
  std::vector<void*> nodes_;
  bool autorelease_ = true;
};

class CApiXmlpxdProxy : public CApiProxy {
 public:
  // The process's proxy (never destroyed); every call tries to load the plug-in until it is loaded.
  static CApiXmlpxdProxy* sharedXmlpxdProxy();

  void* createDocByBin(const void* data, size_t length, int flag, unsigned* status);
  void* createDocByFile(const std::string& path, unsigned* status);
  // Has no entry point: always status 1 and null.
  void* createNewDoc(const std::string& text1, const std::string& text2, const std::string& text3,
                     unsigned* status);
  void deleteDoc(void* document);
  unsigned save(void* document, const std::string& path);
  void deleteNode(void* node);
  void* getDocumentElement(void* document, unsigned* status);
  void* createElement(void* parent, const std::string& text1, const std::string& text2, unsigned* status);
  void* createElementWithValue(void* parent, const std::string& text1, const std::string& text2,
                               const std::string& text3, int value, unsigned* status);
  uint64_t getElementsByElementName(void* node, const std::string& name, CPNodeList* list, unsigned* status);
  uint64_t getAllChildElements(void* node, CPNodeList* list, unsigned* status);
  uint64_t getAttributes(void* node, CPNodeList* list, unsigned* status);
  uint64_t getElementName(void* node, std::string* out, unsigned* status);
  uint64_t getElementValue(void* node, std::string* out, unsigned* status);
  uint64_t getElementText(void* node, std::string* out, unsigned* status);
  uint64_t getAttributeName(void* attribute, std::string* out, unsigned* status);
  uint64_t getAttributeValue(void* attribute, std::string* out, unsigned* status);

  // Bytes of a text buffer for a text of `length` units.
  virtual size_t calcStringByteSize(size_t length) const { return length + 1; }

 protected:
  struct EntryPoints {
    XpdCreateDocByBinFn* createDocByBin = nullptr;
    XpdCreateDocByFileFn* createDocByFile = nullptr;
    void* createNewDoc = nullptr;  // no entry point fills it
    XpdDeleteDocFn* deleteDoc = nullptr;
    XpdSaveFn* save = nullptr;
    XpdDeleteNodeFn* deleteNode = nullptr;
    XpdGetDocumentElementFn* getDocumentElement = nullptr;
    XpdCreateElementFn* createElement = nullptr;
    XpdCreateElementWithValueFn* createElementWithValue = nullptr;
    XpdGetElementsByElementNameFn* getElementsByElementName = nullptr;
    XpdGetAllChildElementsFn* getAllChildElements = nullptr;
    XpdGetElementNameFn* getElementName = nullptr;
    XpdGetElementValueFn* getElementValue = nullptr;
    XpdGetElementTextFn* getElementText = nullptr;
    XpdGetAttributesFn* getAttributes = nullptr;
    XpdGetAttributeNameFn* getAttributeName = nullptr;
    XpdGetAttributeValueFn* getAttributeValue = nullptr;
  };
  // Written once, by the first successful load, before the proxy counts as initialized.
  EntryPoints api_;

 private:
  // The entry point when usable; otherwise logs why, sets *status to 1 and answers null.
  template <class Fn>
  Fn* usable(Fn* entry, unsigned* status);
  template <class Fn>
  uint64_t textQuery(Fn* entry, void* node, std::string* out, unsigned* status);
};

class CApiXmlpxdProxyMac : public CApiXmlpxdProxy {
 public:
  CApiXmlpxdProxyMac();
  ~CApiXmlpxdProxyMac() override;
  size_t calcStringByteSize(size_t length) const override { return 6 * length + 6; }

 protected:
  bool loadLibrary(const std::string& name) override;

 private:
  std::unique_ptr<velmora::platform::Bundle> bundle_;
};
