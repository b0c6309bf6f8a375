#pragma once
// A client TCP connection over a non-blocking socket: every connect, read and write waits in poll
// up to a deadline, so a silent or slow peer can never hold the caller longer than it asked.
// IPv4 and IPv6; TLS (client side, chain and host name verified) can be started on an open
// connection or right after connecting.
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/Error.h"

namespace qpx {

using Deadline = std::chrono::steady_clock::time_point;
inline Deadline DeadlineIn(std::chrono::milliseconds ms) { return std::chrono::steady_clock::now() + ms; }

// A connection failed (refused, reset, closed, handshake refused) or its deadline passed.
class SocketError : public Exception {
public:
  using Exception::Exception;
};
class SocketTimeout : public SocketError {
public:
  using SocketError::SocketError;
};

struct TlsOptions {
  std::string hostName;  // verified against the certificate; also sent as SNI
  std::string caFile;    // one more PEM file of trusted certificates (empty: the system's only)
};

class TlsSession;

class Socket {
public:
  Socket();
  ~Socket();
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;

  // Resolves `host` and tries each address in turn until one connects before `deadline`.
  void Connect(const std::string& host, int port, Deadline deadline);
  // Reads what is there (waiting for at least one byte); 0 when the peer closed.
  std::size_t Read(char* buffer, std::size_t size, Deadline deadline);
  // Writes all of `data`.
  void Write(std::string_view data, Deadline deadline);
  // True when bytes wait to be read (within TLS: decrypted bytes too), without waiting.
  bool Pending();
  // Starts TLS on the open connection; throws SocketError when the handshake or the
  // verification fails.
  void StartTls(const TlsOptions& options, Deadline deadline);
  bool IsTls() const noexcept { return tls_ != nullptr; }
  // Closes at once (a TLS session is ended politely when that cannot block).
  void Close() noexcept;
  // Makes a Read or Write that waits in another thread return with an error.
  void Interrupt() noexcept;
  // Forgets an Interrupt that came before the next connection.
  void ClearInterrupt() noexcept;
  bool IsOpen() const noexcept { return fd_ >= 0; }
  int Fd() const noexcept { return fd_; }

  // The local end as an address literal for EHLO: "[192.0.2.1]" or "[IPv6:2001:db8::1]".
  std::string LocalAddressLiteral() const;

  // Waits until the descriptor is readable (or writable); false when the deadline passed.
  bool WaitFor(bool forWrite, Deadline deadline);

private:
  friend class TlsSession;
  int fd_ = -1;
  int wakeRead_ = -1, wakeWrite_ = -1;  // a pipe that Interrupt writes to
  std::unique_ptr<TlsSession> tls_;
};

}  // namespace qpx
