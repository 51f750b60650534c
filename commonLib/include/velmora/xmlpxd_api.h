#pragma once
// Entry points of the XML parser plug-in "qelbclxmlpxd.plugin" (libxml2 DOM and XPath 1.0).
//
// Every binder (media XML binding, console XML access, calibration proxy, command-file API,
// analytics stop conditions) looks these names up by name (velmora::platform::Bundle); this header gives
// their one set of C signatures as function types (`XpdXxxFn`) so a binder declares `XpdXxxFn* p`
// and the plug-in's definitions are checked against the same types (xmlpxd_binding.h binds them
// all). Nothing here is linked directly.
//
// Rules shared by all entry points
// --------------------------------
// Handles. A document handle comes from CreateDocByBin / CreateDocByFile / CreateNewDoc and is
//   freed with DeleteDoc. Node handles (elements and attributes only) are small heap wrappers: every
//   node handle returned (query, creation, clone, append, replace) is the caller's and is freed with
//   DeleteNode, which frees only the wrapper, never the node in the document. Two queries for one
//   node give two independent handles. A node handle keeps its document alive: node handles may be
//   used and freed after DeleteDoc of their document; the document's memory goes with its last
//   handle. Nodes removed from the tree (RemoveElement, ReplaceChild, RemoveAttribute) and clones
//   never appended stay allocated until the document goes, so no handle ever points at freed memory.
//   A handle of the wrong kind (a document where a node is needed, an attribute where an element
//   is needed) gives XPD_E_WRONG_NODE; a null handle gives XPD_E_INVALID_ARG.
// Errors. `unsigned* err` out-parameters and `unsigned` results carry the codes below, 0 on
//   success; `err` may be null. A failed call returns null / 0.
// Two-call style. Text fetchers return the text's length in bytes without terminator. A null
//   buffer or a size of 0 only reports the length. Otherwise at most `size` bytes are written,
//   always NUL-terminated; when `size` < length + 1 the text is cut at `size` - 1 bytes and `err`
//   is XPD_E_BUFFER_TOO_SMALL (the result is still the full length).
//   List fetchers return the total number of items. A null array or a capacity of 0 only counts
//   (no handle is made, `*written` = 0). Otherwise min(total, capacity) handles are written, in
//   document order, and `*written` tells how many; filling less than the total is not an error.
//   SelectNodes / SelectNodesInElement return the error code instead: their `*count` is the total in
//   counting mode and the number written in filling mode.
// Empty results. A selection or list that finds nothing is a success with count 0 (err 0), for
//   every caller alike: counting mode reports 0, filling mode writes nothing. XPD_E_NOT_FOUND is for
//   a single item that is absent (no such attribute to remove, no next sibling, no parent).
// Counts and sizes are uint64_t (unsigned long on this platform, so `unsigned long*` and
//   `uint64_t*` out-parameters are the same type).
// Texts are UTF-8 and NUL-terminated. Texts given to the plug-in must be valid UTF-8 without
//   characters XML 1.0 forbids (C0 controls other than tab, LF, CR), names must be valid XML
//   qualified names, and in a document saved in another encoding than UTF-8 names and CDATA
//   values must hold only characters of that encoding (text and attribute values may hold any:
//   they are saved as character references); otherwise XPD_E_INVALID_ARG, so a saved file always
//   parses again and reads back the same.
// Element value = the concatenation of the element's own direct text and CDATA children (CDATA
//   unwrapped; child elements' text not included). Element text = the text of the whole element,
//   every descendant text and CDATA in document order. For an attribute handle both give the
//   attribute's value.
// CDATA is kept when documents are read and saved; a CDATA value containing "]]>" is stored as
//   consecutive CDATA sections ("a]]" + ">b"), which read back as the original text.
// Names. Element and attribute names are reported as written (qualified: "prefix:local").
//   A name created without a namespace URI resolves as if written at that place: a prefix takes its
//   binding in scope at the parent, an unprefixed element name the default namespace in scope (an
//   unprefixed attribute has no namespace). An unbound prefix gives XPD_E_INVALID_ARG. With a URI,
//   the element gets that namespace, declared on it unless the same prefix is already bound to that
//   URI in scope. "xmlns" attributes cannot be set as attributes (XPD_E_INVALID_ARG).
// XPath (1.0). Every prefix the document declares can be used: the declarations in scope at the
//   context node first, then every other declaration in document order (the first one of a prefix
//   wins). Unprefixed name tests select elements in no namespace only, as XPath 1.0 defines: in a
//   document with a default namespace (xmlns="u"), "item" selects nothing; such elements are
//   reached with a prefix that the document also binds to "u", or with "*[local-name()='item']".
//   SelectNodes evaluates on a document (context: the document node) or a node handle (context:
//   that node). SelectNodesInElement evaluates relative to the element; an expression that starts
//   with a single "/" (not "//") is taken relative to the element ("/a/@b" reads as "./a/@b").
//   Selections hand out element and attribute nodes in document order; other node kinds (text,
//   comments, the document node) are skipped. An invalid expression, or one whose result is not a
//   node-set, gives XPD_E_XPATH.
// Parsing. Input is hostile: XML_PARSE_NONET, no entity substitution, no DTD loading, no
//   XML_PARSE_HUGE (libxml2's default limits: depth 256, text nodes 10 MB). A document whose DTD
//   declares any entity is refused (XPD_E_REFUSED), so entity expansion (billion laughs, external
//   entities) can never happen. Input over XPD_MAX_DOCUMENT_BYTES is refused (XPD_E_REFUSED); files
//   are read by the plug-in itself (compressed files are not unpacked).
// Saving. Save writes the document (UTF-8 unless the document names another encoding, indented
//   where the document has no significant whitespace) to a temporary file beside the target and
//   renames it over the target. xpSerializeDoc never replaces an existing file (XPD_E_EXISTS).
// Threads. A document and its handles are used by one thread at a time; different documents may
//   be used on different threads at once. Handles may be freed on any thread.

#include <stddef.h>
#include <stdint.h>

#define XMLPXD_BUNDLE_NAME "qelbclxmlpxd.plugin"

// Largest document (file or buffer) and application data block the plug-in accepts.
#define XPD_MAX_DOCUMENT_BYTES (64ull * 1024ull * 1024ull)

// Error codes (unsigned, so they mix with the `unsigned` results without conversions).
#define XPD_OK 0u
#define XPD_E_INVALID_ARG 1u       // null or malformed argument, foreign handle, bad name or text
#define XPD_E_PARSE 2u             // not well-formed (truncated, bad encoding, past libxml2's limits)
#define XPD_E_IO 3u                // file cannot be read, or written for a reason not listed below
#define XPD_E_NOT_FOUND 4u         // the single item asked for is absent
#define XPD_E_XPATH 5u             // invalid expression, or its result is not a node-set
#define XPD_E_BUFFER_TOO_SMALL 6u  // text cut to the given size
#define XPD_E_REFUSED 7u           // unsafe document: entity declarations, over the size bound
#define XPD_E_WRONG_NODE 8u        // handle of the wrong kind for this entry point
#define XPD_E_NO_MEMORY 103u
#define XPD_E_NO_FOLDER 104u   // target folder does not exist
#define XPD_E_EXISTS 105u      // target file already exists (xpSerializeDoc)
#define XPD_E_PERMISSION 106u  // permission denied
#define XPD_E_NO_SPACE 107u    // no space left on the device

// Node description handed out by xpReadNode: 60 bytes, byte-packed. All pointers belong to the
// document and stay valid until xpCloseDoc.
#pragma pack(push, 1)
typedef struct xpattrinfo_t {
  const char* name;  // qualified name as written
  const char* value;
} xpattrinfo_t;

typedef struct xpnodeinfo_t {
  const char* name;                     // 0: qualified name as written
  const char* value;                    // 8: element value (see above) or attribute value
  uint32_t cdata;                       // 16: 1 when the element has a CDATA child
  uint8_t reserved[8];                  // 20: zero
  uint64_t attrCount;                   // 28
  const xpattrinfo_t* attrs;            // 36: attrCount pairs, namespace declarations excluded
  uint64_t childCount;                  // 44
  const struct xpnodeinfo_t* children;  // 52: childCount records (child elements, recursively)
} xpnodeinfo_t;
#pragma pack(pop)

#ifdef __cplusplus
static_assert(sizeof(xpattrinfo_t) == 16, "xpattrinfo_t is 16 bytes");
static_assert(sizeof(xpnodeinfo_t) == 60, "xpnodeinfo_t is 60 bytes");
static_assert(offsetof(xpnodeinfo_t, name) == 0);
static_assert(offsetof(xpnodeinfo_t, value) == 8);
static_assert(offsetof(xpnodeinfo_t, cdata) == 16);
static_assert(offsetof(xpnodeinfo_t, reserved) == 20);
static_assert(offsetof(xpnodeinfo_t, attrCount) == 28);
static_assert(offsetof(xpnodeinfo_t, attrs) == 36);
static_assert(offsetof(xpnodeinfo_t, childCount) == 44);
static_assert(offsetof(xpnodeinfo_t, children) == 52);
static_assert(sizeof(uint64_t) == sizeof(unsigned long), "counts are unsigned long");
extern "C" {
#endif

// ---- Document entry points --------------------------------------------------------------------

// Parses `length` bytes of XML. `flags` is reserved (callers pass 0; ignored).
typedef void* XpdCreateDocByBinFn(const void* bytes, uint64_t length, int flags, unsigned* err);
// Parses a file (read whole by the plug-in, at most XPD_MAX_DOCUMENT_BYTES).
typedef void* XpdCreateDocByFileFn(const char* path, unsigned* err);
// A new document holding only the root element `rootName` (no prefix). `version` is "1.0"-like
// (digits and dots), `encoding` a name libxml2 can write and read (e.g. "UTF-8"; not the
// output-only "HTML"); both go into the declaration
// (null: "1.0" and "UTF-8").
typedef void* XpdCreateNewDocFn(const char* rootName, const char* version, const char* encoding,
                                unsigned* err);
// Releases the document handle; 1 when a handle was released, 0 for null or a foreign pointer.
typedef int XpdDeleteDocFn(void* doc);
// Serialised document followed directly by its application data (two-call style, bytes, no NUL).
typedef uint64_t XpdGetXMLandAppDataBinFn(const void* doc, void* buffer, uint64_t size, unsigned* err);
// Writes the document to `path` (temporary file + rename); error code.
typedef unsigned XpdSaveFn(const void* doc, const char* path);
// Application data block attached to the document (two-call style, bytes, no NUL).
typedef uint64_t XpdGetAppDataFn(const void* doc, void* buffer, uint64_t size, unsigned* err);
// Replaces the application data block (a copy; null/0 clears it); error code.
typedef unsigned XpdSetAppDataFn(void* doc, const void* bytes, uint64_t length);
// Frees a node handle (not the node); 1 when a handle was freed, 0 for null or a foreign pointer.
typedef int XpdDeleteNodeFn(void* node);
// The root element; XPD_E_NOT_FOUND when the document has none.
typedef void* XpdGetDocumentElementFn(const void* doc, unsigned* err);
// Appends a new empty child element to `parent` (see Names for `namespaceURI`, null or "").
typedef void* XpdCreateElementFn(void* parent, const char* qualifiedName, const char* namespaceURI,
                                 unsigned* err);
// The same with a value: plain text, or a CDATA section when `isCData` is non-zero. A null or
// empty value adds no text.
typedef void* XpdCreateElementWithValueFn(void* parent, const char* qualifiedName, const char* value,
                                          const char* namespaceURI, int isCData, unsigned* err);
// Elements below `node` (a document or an element, itself excluded) whose qualified name equals
// `name`, in document order.
typedef uint64_t XpdGetElementsByElementNameFn(const void* node, const char* name, void** nodes,
                                               uint64_t capacity, uint64_t* written, unsigned* err);
// Direct child elements of an element (or the root element of a document), in order.
typedef uint64_t XpdGetAllChildElementsFn(const void* element, void** nodes, uint64_t capacity,
                                          uint64_t* written, unsigned* err);
// First child element / next sibling element / parent element (an attribute's owner element);
// null with XPD_E_NOT_FOUND when there is none. Text and comment nodes are stepped over.
typedef void* XpdGetFirstChildFn(const void* node, unsigned* err);
typedef void* XpdGetNextSiblingFn(const void* node, unsigned* err);
typedef void* XpdGetParentNodeFn(const void* node, unsigned* err);
// A detached copy of the element in the same document (with attributes; with all descendants when
// `deep` is non-zero). Append it with AppendChild; never appended, it goes with the document.
typedef void* XpdCloneElementFn(const void* element, int deep, unsigned* err);
// Qualified name of an element or attribute (two-call style).
typedef uint64_t XpdGetElementNameFn(const void* node, char* buffer, uint64_t size, unsigned* err);
// Moves `child` (detached, or elsewhere in the same document) to the end of `parent`'s children
// and returns a new handle of it. Moving an element into itself or its own descendant, or across
// documents, gives XPD_E_INVALID_ARG.
typedef void* XpdAppendChildFn(void* parent, void* child, unsigned* err);
// Detaches the element from the tree (handles of it stay valid); the document element cannot be
// removed (XPD_E_INVALID_ARG). Error code.
typedef unsigned XpdRemoveElementFn(void* element);
// Puts `newChild` in the place of `oldChild` (a child element of `parent`) and returns a new handle
// of the detached old child.
typedef void* XpdReplaceChildFn(void* parent, void* newChild, void* oldChild, unsigned* err);
// Replaces the element's value: its direct text and CDATA children are removed (child elements
// stay) and `value` is added as text, or as CDATA when `isCData` is non-zero, in front of the
// element's first child. An empty value only clears. Error code.
typedef unsigned XpdSetElementValueFn(void* element, const char* value, int isCData);
// Element value / element text (see above), two-call style.
typedef uint64_t XpdGetElementValueFn(const void* element, char* buffer, uint64_t size, unsigned* err);
typedef uint64_t XpdGetElementTextFn(const void* element, char* buffer, uint64_t size, unsigned* err);
// Non-zero when the element has a direct CDATA child.
typedef int XpdNodeHasCDataFn(const void* node);
// Attributes of an element in document order (namespace declarations are not attributes).
typedef uint64_t XpdGetAttributesFn(const void* element, void** attributes, uint64_t capacity,
                                    uint64_t* written, unsigned* err);
typedef uint64_t XpdGetAttributeNameFn(const void* attribute, char* buffer, uint64_t size, unsigned* err);
typedef uint64_t XpdGetAttributeValueFn(const void* attribute, char* buffer, uint64_t size, unsigned* err);
// Sets an attribute handle's value; error code.
typedef unsigned XpdPutAttributeValueFn(void* attribute, const char* value);
// Removes the attribute of that qualified name; XPD_E_NOT_FOUND when there is none. Error code.
typedef unsigned XpdRemoveAttributeFn(void* element, const char* name);
// Sets or creates the attribute of that qualified name; error code.
typedef unsigned XpdSetAttributeFn(void* element, const char* name, const char* value);
// XPath selections (see XPath); error code, count in `*count`.
typedef unsigned XpdSelectNodesFn(const void* context, const char* xpath, void** nodes, uint64_t capacity,
                                  uint64_t* count);
typedef unsigned XpdSelectNodesInElementFn(const void* element, const char* xpath, void** nodes,
                                           uint64_t capacity, uint64_t* count);

// ---- Streaming read ----------------------------------------------------------------------------
// One element met by StreamDocumentFile, reported at its start tag and again at its end (an empty
// element gets both). All pointers are valid during the call only.
typedef struct XpdStreamedElement {
  uint32_t depth;             // 0 for the root element
  uint32_t end;               // 0 at the start, 1 at the end
  const char* name;           // qualified, as written
  const char* uri;            // its namespace, null when it has none
  const xpattrinfo_t* attrs;  // at the start: attrCount pairs, namespace declarations excluded
  uint64_t attrCount;         // 0 at the end
  // At the end of an element at maxDepth: its element text (see above); else "".
  const char* text;
} XpdStreamedElement;
typedef void XpdStreamElementFn(void* context, const XpdStreamedElement* element);
// Reads a file in one pass without building its document: every element down to depth maxDepth
// goes to onElement in document order, deeper ones only into their ancestor's text. The file and
// the parse follow CreateDocByFile's rules (size bound, limits, entity declarations refused). Error
// code of the whole read: elements reported before a later fault stand, so a caller keeps what it
// was given until the result is known.
typedef unsigned XpdStreamDocumentFileFn(const char* path, uint32_t maxDepth, XpdStreamElementFn* onElement,
                                         void* context);

// ---- Request-file entry points ("xp") ---------------------------------------------------------
// An xp document is a read-mostly view: every node handle it hands out (contexts, selection
// positions) and every xpnodeinfo_t belongs to the document and goes with xpCloseDoc; callers never
// free them. xp handles are not interchangeable with the document entry points' handles.

// Opens a document from a file (`bytes` null) or from `size` bytes (`path` null). `*context` is the
// root element, the context of XPath selections. `reserved` is passed null (ignored). Error code.
typedef unsigned XpdXpCreateDocFn(void** doc, void** context, const char* path, const unsigned char* bytes,
                                  unsigned long size, const char* reserved);
// Evaluates `xpath` from `context` (the context from xpCreateDoc or any selected node). Besides the
// document's own prefixes, `namespaces` (null, or declarations such as
// "xmlns:a='urn:a' xmlns:b=\"urn:b\"") binds more; these win over the document's. Returns the first
// node of the selection (element and attribute nodes, document order), or null when the selection
// is empty (last error XPD_E_NOT_FOUND) or fails (XPD_E_XPATH, XPD_E_INVALID_ARG).
typedef void* XpdXpXPathSelectNodesFn(void* context, const char* xpath, const char* namespaces);
// Describes the node; the record stays valid until xpCloseDoc. Error code.
typedef unsigned XpdXpReadNodeFn(void* node, const xpnodeinfo_t** info);
typedef void XpdXpCloseDocFn(void* doc);
// Error code of the document's last failed or succeeded operation (0 after a success).
typedef unsigned XpdXpGetLastErrorFn(void* doc);
// flags XP_SERIALIZE_FILE: writes the document to `path`, never replacing an existing file
// (XPD_E_EXISTS), with `bytes` and `size` null. flags XP_SERIALIZE_MEMORY: hands the serialised
// text out in `*bytes` / `*size` (owned by the document, valid until the next serialisation or
// xpCloseDoc), `path` null. Other flags: XPD_E_INVALID_ARG. Error code, also kept as last error.
typedef unsigned XpdXpSerializeDocFn(void* doc, const char* path, const unsigned char** bytes,
                                     unsigned long* size, unsigned flags);
// The next node of the selection that `node` belongs to, or null after the last.
typedef void* XpdXpListGetNextFn(void* node);
// Number of nodes of the selection that `node` belongs to; 0 for null.
typedef uint64_t XpdXpListGetCountFn(void* node);

// Every exported name, for binders that walk the list with an X-macro: the 34 document entry
// points in table order (type Xpd<name>Fn), the streaming read, then the request-file ones
// (declared below).
// The layout of an export table is not stable under the formatter.
// clang-format off
#define XMLPXD_DOCUMENT_ENTRY_POINTS(X)                                                                      \
  X(CreateDocByBin)                                                                                          \
  X(CreateDocByFile)                                                                                         \
  X(CreateNewDoc)                                                                                            \
  X(DeleteDoc)                                                                                               \
  X(GetXMLandAppDataBin)                                                                                     \
  X(Save)                                                                                                    \
  X(GetAppData) X(SetAppData) X(DeleteNode) X(GetDocumentElement) X(CreateElement) X(CreateElementWithValue) \
      X(GetElementsByElementName) X(GetAllChildElements) X(GetFirstChild) X(GetNextSibling) X(GetParentNode) \
          X(CloneElement) X(GetElementName) X(AppendChild) X(RemoveElement) X(ReplaceChild)                  \
              X(SetElementValue) X(GetElementValue) X(GetElementText) X(NodeHasCData) X(GetAttributes)       \
                  X(GetAttributeName) X(GetAttributeValue) X(PutAttributeValue) X(RemoveAttribute)           \
                      X(SetAttribute) X(SelectNodes) X(SelectNodesInElement)
// clang-format on

// The layout of an export table is not stable under the formatter.
// clang-format off
#define XMLPXD_XP_ENTRY_POINTS(X) \
  X(xpCreateDoc)                  \
  X(xpXPathSelectNodes)           \
  X(xpReadNode) X(xpCloseDoc) X(xpGetLastError) X(xpSerializeDoc) X(xpListGetNext) X(xpListGetCount)
// clang-format on

#define XMLPXD_ENTRY_POINTS(X) XMLPXD_DOCUMENT_ENTRY_POINTS(X) X(StreamDocumentFile) XMLPXD_XP_ENTRY_POINTS(X)

// The exports, declared with the shared types so that a definition whose signature drifts fails to
// compile.
#define XMLPXD_DECLARE_DOCUMENT_ENTRY(name) __attribute__((visibility("default"))) Xpd##name##Fn name;
XMLPXD_DOCUMENT_ENTRY_POINTS(XMLPXD_DECLARE_DOCUMENT_ENTRY)
#undef XMLPXD_DECLARE_DOCUMENT_ENTRY
__attribute__((visibility("default"))) XpdStreamDocumentFileFn StreamDocumentFile;
__attribute__((visibility("default"))) XpdXpCreateDocFn xpCreateDoc;
__attribute__((visibility("default"))) XpdXpXPathSelectNodesFn xpXPathSelectNodes;
__attribute__((visibility("default"))) XpdXpReadNodeFn xpReadNode;
__attribute__((visibility("default"))) XpdXpCloseDocFn xpCloseDoc;
__attribute__((visibility("default"))) XpdXpGetLastErrorFn xpGetLastError;
__attribute__((visibility("default"))) XpdXpSerializeDocFn xpSerializeDoc;
__attribute__((visibility("default"))) XpdXpListGetNextFn xpListGetNext;
__attribute__((visibility("default"))) XpdXpListGetCountFn xpListGetCount;

#define XP_SERIALIZE_UTF8 0x10000u
#define XP_SERIALIZE_FILE (XP_SERIALIZE_UTF8 | 0x1u)  // 65537
#define XP_SERIALIZE_MEMORY (XP_SERIALIZE_UTF8 | 0x2u)

#ifdef __cplusplus
}  // extern "C"
#endif
