#pragma once
// QOLT over HTTP: the wire protocol spoken by the transport plug-in "qelbclpicott.plugin" and the
// printer simulator. This comment is the reference for both sides.
//
// Request
//   POST /qolt HTTP/1.1 to the printer's address ("127.0.0.5", "127.0.0.5:8631", "[::1]:8631").
//   Content-Type: multipart/mixed; boundary=<boundary>
//   The body is a MIME multipart body (RFC 2046 delimiters) in which EVERY part carries
//   Content-Length, so binary data never has to be scanned for the boundary:
//
//     --<boundary>\r\n
//     Content-Disposition: inline; name="<part name>"\r\n
//     Content-Type: <type>\r\n
//     Content-Length: <decimal byte count>\r\n
//     [Content-Range: bytes <first>-<last>/<total>\r\n]
//     \r\n
//     <exactly Content-Length bytes>\r\n
//     ... further parts ...
//     --<boundary>--\r\n
//
//   Parts of a request, in this order:
//     "command"  application/xml; charset=utf-8: the command document (below), exactly once.
//     "appdata"  application/octet-stream: application data, raw bytes (no base64). Zero or more
//                parts; the receiver concatenates them in order. A data file is sent as one part
//                per chunk of the record's chunk size, each with Content-Range.
//
// Answer
//   HTTP 200 with Content-Type: multipart/mixed; boundary=<boundary>, streamed with chunked
//   transfer encoding, in the same part framing. Parts:
//     "interim"  an interim answer document, sent while the final answer is pending (job
//                progress); any number, before the first "response".
//     "response" a final answer document; one or more.
//     "appdata"  application data of the nearest preceding "response"; concatenated.
//   Other HTTP statuses: 400 malformed request, 401/403 refused, 404 no QOLT service, 413 request
//   too large, 503 printer busy.
//
// Command document (request and answer alike), UTF-8:
//   <?xml version="1.0" encoding="utf-8" ?>
//   <cmd xmlns:qolt="<common namespace>" xmlns:vzq="<vendor namespace>">
//     <qolt:contents>
//       <qolt:operation>GetStatus</qolt:operation>
//       <qolt:param_set servicetype="print"> parameter elements </qolt:param_set>
//     </qolt:contents>
//   </cmd>
//   The namespaces are "<host>/ns/cmd/2008/07/common/" and "<host>/ns/cmd/2008/07/velmora/";
//   readers recognise them by that path whatever the host and whatever prefix the document
//   binds, and name elements with the prefixes "qolt" and "vzq". A parameter element's text is its
//   value (CDATA sections where the record asks for character data, "]]>" split across two
//   sections); its attributes are the node's attributes; child elements its children. Documents
//   carry no DTD; readers refuse one. An answer's param_set holds "qolt:response" ("OK" or "NG"),
//   "qolt:response_detail" with an "NG", "qolt:jobID" for a job, then the service's values; its
//   operation is the request's operation with "Response" appended.
//
// Over USB the same multipart body travels on the printer-class bulk endpoints, preceded by the
// header block "QOLT/1 <boundary> <body length>\r\n" (request) and answered in the same form
// (the answer's length is 0 when it is streamed until the final delimiter).

namespace velmora::qoltwire {

inline constexpr char kCommandPath[] = "/qolt";
inline constexpr char kPartCommand[] = "command";
inline constexpr char kPartAppData[] = "appdata";
inline constexpr char kPartInterim[] = "interim";
inline constexpr char kPartResponse[] = "response";
inline constexpr char kXmlContentType[] = "application/xml; charset=utf-8";
inline constexpr char kBinaryContentType[] = "application/octet-stream";
inline constexpr char kCommonNamespacePath[] = "/ns/cmd/2008/07/common/";
inline constexpr char kVendorNamespacePath[] = "/ns/cmd/2008/07/velmora/";
inline constexpr char kAnswerOperationSuffix[] = "Response";
inline constexpr char kUsbHeaderMagic[] = "QOLT/1";

}  // namespace velmora::qoltwire
