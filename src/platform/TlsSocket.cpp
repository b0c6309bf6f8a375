/*
 * Runs the client side of TLS with OpenSSL over the descriptor of an existing Socket, with every
 * wait bounded by a Deadline. Handshake builds the context and session and has to succeed before
 * Read, Write, Buffered or Shutdown are useful. Each OpenSSL call that cannot finish yet is
 * retried after WaitAfter waits for the socket to become ready. Any other outcome throws
 * SocketError carrying the queued OpenSSL error text. The destructor frees the session and the
 * context.
 */
#include "platform/TlsSocket.h"

#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <climits>

namespace qpx {

namespace {

std::string OpenSslErrors() {
  std::string text;
  // Drains this thread's OpenSSL error queue, joining the entries with "; ".
  while (unsigned long e = ERR_get_error()) {
    char buf[256];
    ERR_error_string_n(e, buf, sizeof buf);
    if (!text.empty()) text += "; ";
    text += buf;
  }
  return text;
}

bool IsIpLiteral(const std::string& host) {
  unsigned char buf[16];
  // 16 bytes is enough for an IPv6 address; only the success of the parse matters.
  return inet_pton(AF_INET, host.c_str(), buf) == 1 || inet_pton(AF_INET6, host.c_str(), buf) == 1;
}

}  // namespace

TlsSession::~TlsSession() {
  if (ssl_) SSL_free(ssl_);
  if (ctx_) SSL_CTX_free(ctx_);
}

void TlsSession::WaitAfter(int rc, Deadline deadline, const char* what) {
  const int err = SSL_get_error(ssl_, rc);
  if (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE) {
    // Passes whether OpenSSL asked to write, so the wait is for writability or readability
    // accordingly.
    if (!socket_.WaitFor(err == SSL_ERROR_WANT_WRITE, deadline))
      throw SocketTimeout(std::string("TLS ") + what + " with " + host_ + " timed out");
    return;
  }
  std::string detail = OpenSslErrors();
  // With an empty error queue, a syscall failure or a zero return is reported as a closed
  // connection, and anything else by its error number.
  if (detail.empty()) detail = err == SSL_ERROR_SYSCALL || err == SSL_ERROR_ZERO_RETURN ? "connection closed" : "error " + std::to_string(err);
  throw SocketError(std::string("TLS ") + what + " with " + host_ + " failed: " + detail);
}

void TlsSession::Handshake(const TlsOptions& options, Deadline deadline) {
  host_ = options.hostName;
  // Clears stale errors so that OpenSslErrors reports only what this handshake caused.
  ERR_clear_error();
  ctx_ = SSL_CTX_new(TLS_client_method());
  if (!ctx_) throw SocketError("TLS is not available: " + OpenSslErrors());
  SSL_CTX_set_min_proto_version(ctx_, TLS1_2_VERSION);
  SSL_CTX_set_verify(ctx_, SSL_VERIFY_PEER, nullptr);
  SSL_CTX_set_default_verify_paths(ctx_);
  if (!options.caFile.empty() && SSL_CTX_load_verify_locations(ctx_, options.caFile.c_str(), nullptr) != 1)
    throw SocketError("cannot read the certificate authority file \"" + options.caFile + "\": " + OpenSslErrors());
  ssl_ = SSL_new(ctx_);
  if (!ssl_) throw SocketError("TLS is not available: " + OpenSslErrors());
  SSL_set_mode(ssl_, SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER | SSL_MODE_ENABLE_PARTIAL_WRITE);
  SSL_set_fd(ssl_, socket_.Fd());
  // Checked after ssl_ exists; the destructor frees whatever was created before a throw.
  if (host_.empty()) throw SocketError("TLS needs the server's host name to verify its certificate");
  // An IP address is matched against the certificate's IP entries. A name gets SNI and a host
  // check that refuses partial wildcards such as w*.example.com.
  if (IsIpLiteral(host_)) {
    X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl_), host_.c_str());
  } else {
    SSL_set_tlsext_host_name(ssl_, host_.c_str());
    SSL_set_hostflags(ssl_, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    SSL_set1_host(ssl_, host_.c_str());
  }
  for (;;) {
    ERR_clear_error();
    const int rc = SSL_connect(ssl_);
    if (rc == 1) break;
    // A failed verification is reported with its reason rather than as a generic handshake
    // failure.
    const long verify = SSL_get_verify_result(ssl_);
    if (verify != X509_V_OK)
      throw SocketError("TLS handshake with " + host_ + " failed: certificate not trusted: " +
                        X509_verify_cert_error_string(verify));
    WaitAfter(rc, deadline, "handshake");
  }
  if (SSL_get_verify_result(ssl_) != X509_V_OK || !SSL_get0_peer_certificate(ssl_))
    throw SocketError("TLS handshake with " + host_ + " failed: no verified certificate");
}

std::size_t TlsSession::Read(char* buffer, std::size_t size, Deadline deadline) {
  for (;;) {
    ERR_clear_error();
    std::size_t got = 0;
    const int rc = SSL_read_ex(ssl_, buffer, size, &got);
    if (rc == 1) return got;
    const int err = SSL_get_error(ssl_, rc);
    if (err == SSL_ERROR_ZERO_RETURN) return 0;
    // A peer that closes without ending TLS is taken as closed; the caller sees what is missing.
    if (err == SSL_ERROR_SYSCALL && ERR_peek_error() == 0) return 0;
    if (err == SSL_ERROR_SSL && ERR_GET_REASON(ERR_peek_error()) == SSL_R_UNEXPECTED_EOF_WHILE_READING) {
      ERR_clear_error();
      return 0;
    }
    WaitAfter(rc, deadline, "read");
  }
}

void TlsSession::Write(std::string_view data, Deadline deadline) {
  while (!data.empty()) {
    ERR_clear_error();
    std::size_t put = 0;
    const int rc = SSL_write_ex(ssl_, data.data(), data.size(), &put);
    if (rc == 1) {
      data.remove_prefix(put);
      continue;
    }
    WaitAfter(rc, deadline, "write");
  }
}

// Counts bytes already decrypted but not yet read, which waiting on the socket would not reveal.
bool TlsSession::Buffered() const { return ssl_ && SSL_pending(ssl_) > 0; }

void TlsSession::Shutdown() noexcept {
  if (!ssl_) return;
  ERR_clear_error();
  // One try only: a socket that cannot take the alert right now is closed anyway.
  SSL_shutdown(ssl_);
  ERR_clear_error();
}

}  // namespace qpx
