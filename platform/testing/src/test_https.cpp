/*
 * Gives HTTPS tests a throwaway certificate authority and an HTTP or HTTPS server on 127.0.0.1.
 * The authority makes its own certificate, signs the server's with it, and writes only its own
 * certificate to a PEM file. The server binds in its constructor and serves from start() on, with
 * one thread listening and another waiting for the end. stop(), a used-up request budget and the
 * lifetime limit each set stopping_ under mutex_ and notify stopped_; watch() then stops the
 * listener.
 */
#include "platform/test_https.h"

#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <stdexcept>

#include "waits.h"

namespace velmora::platform::test {
namespace {

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test certificates: ") + what);
}

void addExtension(X509* cert, X509V3_CTX* ctx, int nid, const char* value) {
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, ctx, nid, value);
  check(ext != nullptr, "extension");
  // X509_add_ext stores a copy, so ext is still ours to free; -1 appends it.
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// A certificate for key named cn, signed by issuer (itself when issuer is null).
X509* makeCertificate(EVP_PKEY* key, const char* cn, X509* issuer, EVP_PKEY* issuerKey) {
  X509* cert = X509_new();
  check(cert != nullptr, "allocation");
  // The field counts from zero, so 2 means X.509 version 3, which extensions need.
  X509_set_version(cert, 2);
  unsigned char serial[8];
  check(RAND_bytes(serial, sizeof serial) == 1, "serial");
  // Clearing the top bit keeps the number positive in ASN.1 without an extra leading byte, e.g.
  // 0xC5 becomes 0x45.
  serial[0] &= 0x7F;
  BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
  BN_to_ASN1_INTEGER(number, X509_get_serialNumber(cert));
  BN_free(number);
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 2 * 86400);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
  X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer) : name);
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer ? issuer : cert, cert, nullptr, nullptr, 0);
  addExtension(cert, &ctx, NID_subject_key_identifier, "hash");
  // keyid:always takes over the issuer's subject key identifier. A self-signed certificate is its
  // own issuer here, so that identifier must have been added first.
  addExtension(cert, &ctx, NID_authority_key_identifier, "keyid:always");
  if (!issuer) {
    addExtension(cert, &ctx, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(cert, &ctx, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    addExtension(cert, &ctx, NID_basic_constraints, "critical,CA:FALSE");
    addExtension(cert, &ctx, NID_key_usage, "critical,digitalSignature");
    addExtension(cert, &ctx, NID_ext_key_usage, "serverAuth");
    addExtension(cert, &ctx, NID_subject_alt_name, "IP:127.0.0.1,IP:::1,DNS:localhost");
  }
  // X509_sign returns the signature's length, hence the test for > 0. Signing comes last because
  // it covers the fields and extensions set above.
  check(X509_sign(cert, issuerKey ? issuerKey : key, EVP_sha256()) > 0, "signature");
  return cert;
}

}  // namespace

TestCertificateAuthority::TestCertificateAuthority(const std::filesystem::path& folder) {
  caKey_ = EVP_EC_gen("P-256");
  serverKey_ = EVP_EC_gen("P-256");
  check(caKey_ && serverKey_, "keys");
  caCertificate_ = makeCertificate(caKey_, "Velmora Test CA", nullptr, nullptr);
  serverCertificate_ = makeCertificate(serverKey_, "127.0.0.1", caCertificate_, caKey_);
  std::filesystem::create_directories(folder);
  caFile_ = (folder / "test-ca.pem").string();
  FILE* out = std::fopen(caFile_.c_str(), "w");
  check(out != nullptr, "CA file");
  const bool written = PEM_write_X509(out, caCertificate_) == 1;
  // fclose runs first so the file is closed even after a failed write, and its result shows
  // failures on flushing.
  check(std::fclose(out) == 0 && written, "CA file");
}

TestCertificateAuthority::~TestCertificateAuthority() {
  X509_free(serverCertificate_);
  X509_free(caCertificate_);
  EVP_PKEY_free(serverKey_);
  EVP_PKEY_free(caKey_);
}

LoopbackServer::LoopbackServer(const TestCertificateAuthority* ca, Limits limits)
    : tls_(ca != nullptr), limits_(limits) {
  if (ca)
    server_ = std::make_unique<httplib::SSLServer>(ca->serverCertificate(), ca->serverKey());
  else
    server_ = std::make_unique<httplib::Server>();
  if (!server_->is_valid()) throw std::runtime_error("loopback server: not valid");
  server_->set_keep_alive_max_count(1);
  // Past its request budget the server answers 503 and stops.
  server_->set_pre_routing_handler([this](const httplib::Request&, httplib::Response& res) {
    std::lock_guard lock(mutex_);
    // With maxRequests 3, requests 1 to 3 pass on to the normal handlers and the 4th gets the 503.
    // The lock keeps the count right when connections are served in parallel.
    if (++requests_ <= limits_.maxRequests) return httplib::Server::HandlerResponse::Unhandled;
    res.status = 503;
    stopping_ = true;
    stopped_.notify_all();
    return httplib::Server::HandlerResponse::Handled;
  });
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("loopback server: cannot bind");
}

LoopbackServer::~LoopbackServer() {
  stop();
  // The watchdog goes first: it is what calls server_->stop(), which lets listen_after_bind()
  // return. Threads never started are not joinable and are skipped.
  if (watchdog_.joinable()) watchdog_.join();
  if (listener_.joinable()) listener_.join();
}

void LoopbackServer::start() {
  listener_ = std::thread([this] { server_->listen_after_bind(); });
  // stop() has no effect on a server that is not running yet.
  velmora::test::waitUntil([this] { return server_->is_running(); }, std::chrono::seconds(5));
  watchdog_ = std::thread([this] { watch(); });
}

void LoopbackServer::stop() {
  std::lock_guard lock(mutex_);
  stopping_ = true;
  stopped_.notify_all();
}

std::string LoopbackServer::baseUrl() const { return (tls_ ? "https://" : "http://") + hostAndPort(); }

bool LoopbackServer::pause(double seconds) {
  std::unique_lock lock(mutex_);
  // True when the whole time passed, false once stopping_ is set. wait_for releases mutex_
  // meanwhile, so stop() can get in.
  return !stopped_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return stopping_; });
}

void LoopbackServer::watch() {
  {
    std::unique_lock lock(mutex_);
    stopped_.wait_for(lock, limits_.lifetime, [this] { return stopping_; });
    stopping_ = true;
    stopped_.notify_all();
  }
  // Called after the block has released mutex_, so request handlers waiting for it are not held
  // up.
  server_->stop();
}

}  // namespace velmora::platform::test
