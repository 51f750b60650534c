#pragma once
// Loopback HTTP and HTTPS servers for tests: a test certificate authority made at run time and
// a server on 127.0.0.1 with an ephemeral port that stops by itself after a number of requests
// or a lifetime, whichever comes first.

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace velmora::platform::test {

// A CA and a server certificate it signed for 127.0.0.1, ::1 and localhost.
class TestCertificateAuthority {
 public:
  // Writes the CA certificate (PEM) into folder, for clients to trust.
  explicit TestCertificateAuthority(const std::filesystem::path& folder);
  ~TestCertificateAuthority();
  TestCertificateAuthority(const TestCertificateAuthority&) = delete;
  TestCertificateAuthority& operator=(const TestCertificateAuthority&) = delete;

  const std::string& caFile() const { return caFile_; }
  X509* serverCertificate() const { return serverCertificate_; }
  EVP_PKEY* serverKey() const { return serverKey_; }

 private:
  EVP_PKEY* caKey_ = nullptr;
  X509* caCertificate_ = nullptr;
  EVP_PKEY* serverKey_ = nullptr;
  X509* serverCertificate_ = nullptr;
  std::string caFile_;
};

class LoopbackServer {
 public:
  struct Limits {
    int maxRequests = 200;
    std::chrono::seconds lifetime{60};
  };

  // HTTPS with the authority's server certificate, or plain HTTP when ca is null.
  explicit LoopbackServer(const TestCertificateAuthority* ca, Limits limits);
  ~LoopbackServer();  // stops and waits for the server's threads
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  // Routes are added before start().
  httplib::Server& routes() { return *server_; }
  void start();
  void stop();

  int port() const { return port_; }
  std::string hostAndPort() const { return "127.0.0.1:" + std::to_string(port_); }
  std::string baseUrl() const;

  // Waits up to seconds, less when the server stops meanwhile; false when it stopped.
  bool pause(double seconds);

 private:
  void watch();

  std::unique_ptr<httplib::Server> server_;
  bool tls_;
  Limits limits_;
  int port_ = 0;
  int requests_ = 0;
  std::mutex mutex_;
  std::condition_variable stopped_;
  bool stopping_ = false;
  std::thread listener_;
  std::thread watchdog_;
};

}  // namespace velmora::platform::test
