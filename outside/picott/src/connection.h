#pragma once
// One transport connection (the handle "Initialize" returns): where the printer is, the settings
// read when it was opened, and for the network one libcurl easy handle. A connection opened for a
// status, capability or configuration query sends one command, and its HTTP connection is kept a
// moment for the thread's next such query to the same printer (kept_connection.h); any other keeps
// its HTTP connection between its commands, in a libcurl share of its own, until it is closed. An exchange is
// driven on the calling thread while one of a few kept multi handles is free; else it runs on a transfer
// loop, so that a connection holds its socket and nothing else. One whose body is read as it is sent runs on
// the calling thread.

#include <curl/curl.h>

#include <string>

#include "settings.h"
#include "transfer_loop.h"
#include "velmora/qolt_transport.h"

namespace velmora::picott {

class Exchange;
class RequestBody;

// Exchanges driven at once on the threads that make them, each on a kept multi handle whose
// wake-up pair is held for the process's life.
constexpr int kDrivingPlaces = 16;
// What the transport says it holds for the process, which callers size their work by.
static_assert(2 * kDrivingPlaces + TransferLoop::kDescriptorsAtMost <= PICOTT_PROCESS_DESCRIPTORS);

class Connection {
 public:
  // Null when the record cannot be used (bad address, unknown type) or memory runs out.
  static Connection* open(const tagConnectInfo& info, unsigned portType, const char* service,
                          const char* operation);
  // Null for a pointer that is not a live connection.
  static Connection* fromHandle(HPICOTT handle);
  static bool close(HPICOTT handle);

  ~Connection();
  bool isUsb() const { return usb_; }
  const TransportSettings& settings() const { return settings_; }
  const tagConnectInfo& info() const { return info_; }

  // Runs one exchange over the connection's carrier; a transport code.
  unsigned exchange(Exchange& exchange, RequestBody& body);

 private:
  Connection() = default;
  unsigned httpExchange(Exchange& exchange, RequestBody& body);

  tagConnectInfo info_{};
  unsigned portType_ = 0;
  std::string service_, operation_;
  TransportSettings settings_;
  bool usb_ = false;
  std::string url_;
  CURL* easy_ = nullptr;
  bool easyUsed_ = false;  // set up for an exchange before: reset first
  bool singleCommand_ = false;
  CURLSH* share_ = nullptr;       // keeps the HTTP connection: not for a single command
  CURLM* multi_ = nullptr;        // own one, for bodies read as they are sent: not for a single command
  TransferLoop* loop_ = nullptr;  // the one its exchanges go to
};

// USB carrier (usb_exchange.cpp).
unsigned usbExchange(const tagConnectInfo& info, Exchange& exchange, RequestBody& body);

}  // namespace velmora::picott
