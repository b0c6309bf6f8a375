/*
 * Implements a client TCP connection whose descriptor is always non-blocking. Connect, Read and
 * Write try the system call first and, on would-block, wait in WaitFor, which polls the socket
 * together with the read end of a pipe that Interrupt writes to. Once StartTls succeeds, Read and
 * Write pass to the TlsSession built on this Socket. Close ends any TLS session before closing the
 * descriptor; the pipe lives as long as the object, so an interrupt stays pending until
 * ClearInterrupt drains it.
 */
#include "platform/Socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/TlsSocket.h"

namespace qpx {

namespace {

std::string SystemText(int code) { return std::strerror(code); }

int MillisecondsLeft(Deadline deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  // For example 2.5 ms left truncates to 2 and becomes 3; the cap keeps the value inside an int,
  // and the caller loops when poll times out.
  if (left.count() <= 0) return 0;
  // Rounded up, so a wait never ends just before its deadline and spins.
  return left.count() > 1000000 ? 1000000 : static_cast<int>(left.count()) + 1;
}

}  // namespace

Socket::Socket() {
  int p[2];
  // If the pipe cannot be made, both ends stay -1: Interrupt does nothing and WaitFor polls only
  // the socket.
  if (pipe2(p, O_NONBLOCK | O_CLOEXEC) == 0) {
    wakeRead_ = p[0];
    wakeWrite_ = p[1];
  }
}

Socket::~Socket() {
  Close();
  if (wakeRead_ >= 0) ::close(wakeRead_);
  if (wakeWrite_ >= 0) ::close(wakeWrite_);
}

bool Socket::WaitFor(bool forWrite, Deadline deadline) {
  for (;;) {
    pollfd fds[2] = {{fd_, static_cast<short>(forWrite ? POLLOUT : POLLIN), 0}, {wakeRead_, POLLIN, 0}};
    const int ms = MillisecondsLeft(deadline);
    if (ms == 0) return false;
    const int n = ::poll(fds, wakeRead_ >= 0 ? 2 : 1, ms);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw SocketError("poll: " + SystemText(errno));
    }
    if (n == 0) continue;  // re-check the clock
    // The interrupt is checked before readiness and the pipe is not drained, so every later wait
    // fails too until ClearInterrupt.
    if (wakeRead_ >= 0 && (fds[1].revents & POLLIN)) throw SocketError("connection closed by the caller");
    // Any event, POLLERR or POLLHUP included, counts as ready, so the call that follows reports
    // the error.
    if (fds[0].revents) return true;
  }
}

void Socket::Connect(const std::string& host, int port, Deadline deadline) {
  Close();
  if (port <= 0 || port > 65535) throw SocketError("port " + std::to_string(port) + " is out of range");
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  // AI_NUMERICSERV because the port is passed as a decimal string.
  hints.ai_flags = AI_ADDRCONFIG | AI_NUMERICSERV;
  addrinfo* list = nullptr;
  // A bracketed IPv6 literal is written as in URLs.
  std::string name = host;
  if (name.size() > 2 && name.front() == '[' && name.back() == ']') name = name.substr(1, name.size() - 2);
  const int rc = ::getaddrinfo(name.c_str(), std::to_string(port).c_str(), &hints, &list);
  if (rc != 0 || !list) throw SocketError("cannot resolve host \"" + host + "\": " + ::gai_strerror(rc));
  // Frees the address list on every exit, including the throws below.
  std::unique_ptr<addrinfo, void (*)(addrinfo*)> hold(list, ::freeaddrinfo);
  std::string lastError = "no address";
  for (addrinfo* a = list; a; a = a->ai_next) {
    const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) {
      lastError = SystemText(errno);
      continue;
    }
    // fd_ is set before connecting so that Close releases the descriptor when this address fails.
    fd_ = fd;
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0) return;
    if (errno != EINPROGRESS) {
      lastError = SystemText(errno);
      Close();
      continue;
    }
    // A timeout ends the attempt instead of trying the next address, since all addresses share one
    // deadline.
    if (!WaitFor(true, deadline)) {
      Close();
      throw SocketTimeout("connecting to " + host + ":" + std::to_string(port) + " timed out");
    }
    int err = 0;
    socklen_t len = sizeof err;
    ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
    if (err == 0) return;
    lastError = SystemText(err);
    Close();
  }
  throw SocketError("cannot connect to " + host + ":" + std::to_string(port) + ": " + lastError);
}

std::size_t Socket::Read(char* buffer, std::size_t size, Deadline deadline) {
  if (fd_ < 0) throw SocketError("the connection is closed");
  if (tls_) return tls_->Read(buffer, size, deadline);
  for (;;) {
    const ssize_t n = ::recv(fd_, buffer, size, MSG_DONTWAIT);
    // 0 means the peer closed the connection and is passed on as such.
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) throw SocketError("receive failed: " + SystemText(errno));
    if (!WaitFor(false, deadline)) throw SocketTimeout("no data before the deadline");
  }
}

void Socket::Write(std::string_view data, Deadline deadline) {
  if (fd_ < 0) throw SocketError("the connection is closed");
  if (tls_) return tls_->Write(data, deadline);
  while (!data.empty()) {
    // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a SIGPIPE signal.
    const ssize_t n = ::send(fd_, data.data(), data.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n > 0) {
      data.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) throw SocketError("send failed: " + SystemText(errno));
    if (!WaitFor(true, deadline)) throw SocketTimeout("could not send before the deadline");
  }
}

bool Socket::Pending() {
  if (fd_ < 0) return false;
  // TLS may hold decrypted bytes that poll cannot see on the descriptor.
  if (tls_ && tls_->Buffered()) return true;
  pollfd p{fd_, POLLIN, 0};
  return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
}

void Socket::StartTls(const TlsOptions& options, Deadline deadline) {
  if (fd_ < 0) throw SocketError("the connection is closed");
  if (tls_) throw SocketError("TLS is already on");
  auto session = std::make_unique<TlsSession>(*this);
  // The session is kept only after the handshake succeeds; if it throws, the session is destroyed
  // and the connection stays plain.
  session->Handshake(options, deadline);
  tls_ = std::move(session);
}

void Socket::Close() noexcept {
  if (tls_) {
    // The TLS session is shut down while the descriptor it uses is still open.
    tls_->Shutdown();
    tls_.reset();
  }
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

void Socket::Interrupt() noexcept {
  if (wakeWrite_ >= 0) {
    const char c = 1;
    // The pipe is non-blocking; when it is full the write fails, but the pipe is already readable,
    // so ignoring the result loses nothing.
    [[maybe_unused]] auto n = ::write(wakeWrite_, &c, 1);
  }
}

void Socket::ClearInterrupt() noexcept {
  char buf[64];
  // Reads until the non-blocking pipe is empty or read fails.
  while (wakeRead_ >= 0 && ::read(wakeRead_, buf, sizeof buf) > 0) {
  }
}

std::string Socket::LocalAddressLiteral() const {
  sockaddr_storage ss{};
  socklen_t len = sizeof ss;
  // Falls back to the loopback literal when the socket is closed or getsockname fails.
  if (fd_ < 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&ss), &len) != 0) return "[127.0.0.1]";
  char text[INET6_ADDRSTRLEN] = {};
  if (ss.ss_family == AF_INET6) {
    const auto* a6 = reinterpret_cast<const sockaddr_in6*>(&ss);
    // An IPv4-mapped address on an IPv6 socket is shown as plain IPv4, taken from its last four
    // bytes.
    if (IN6_IS_ADDR_V4MAPPED(&a6->sin6_addr)) {
      ::inet_ntop(AF_INET, &a6->sin6_addr.s6_addr[12], text, sizeof text);
      return std::string("[") + text + "]";
    }
    ::inet_ntop(AF_INET6, &a6->sin6_addr, text, sizeof text);
    return std::string("[IPv6:") + text + "]";
  }
  ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(&ss)->sin_addr, text, sizeof text);
  return std::string("[") + text + "]";
}

}  // namespace qpx
