#pragma once
// The TLS client side of a Socket. OpenSSL stays behind this class: callers see only Socket.
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/Socket.h"

struct ssl_st;
struct ssl_ctx_st;

namespace qpx {

class TlsSession {
public:
  explicit TlsSession(Socket& socket) : socket_(socket) {}
  ~TlsSession();
  TlsSession(const TlsSession&) = delete;
  TlsSession& operator=(const TlsSession&) = delete;

  // Verifies the chain against the system's authorities (plus options.caFile) and the
  // certificate's names against options.hostName (an IP address is matched as one).
  void Handshake(const TlsOptions& options, Deadline deadline);
  std::size_t Read(char* buffer, std::size_t size, Deadline deadline);
  void Write(std::string_view data, Deadline deadline);
  bool Buffered() const;
  void Shutdown() noexcept;

private:
  // Waits as OpenSSL asked after a call that returned `rc`; throws for anything but a retry.
  void WaitAfter(int rc, Deadline deadline, const char* what);
  Socket& socket_;
  ssl_ctx_st* ctx_ = nullptr;
  ssl_st* ssl_ = nullptr;
  std::string host_;
};

}  // namespace qpx
