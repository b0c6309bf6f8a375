#pragma once
// The SMTP client: one conversation per Open, every reply read whole and its code checked at
// every step, TLS (STARTTLS or implicit) with the server's certificate verified, a login only
// inside TLS, and a deadline on every connect, reply and write.
#include <atomic>
#include <chrono>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "delivery/mail/MailMessage.h"

namespace qpx {

class Socket;

enum class TqpxSmtpSecurity { None, StartTls, ImplicitTls };

class TqpxSMTPClient {
public:
  TqpxSMTPClient();
  ~TqpxSMTPClient();
  TqpxSMTPClient(const TqpxSMTPClient&) = delete;
  TqpxSMTPClient& operator=(const TqpxSMTPClient&) = delete;

  // ---- properties ----
  std::string Host = "127.0.0.1";
  int Port = 25;
  int TimeOut = 60;  // seconds; bounds each connect, each whole reply and each piece written
  std::string User, Password;
  std::string MailFrom, MailTo, MailCc, MailBcc, MailSubject, MailText;
  std::vector<std::string> MailFiles;  // "path" or "path=display name"
  bool ShowProgress = false;
  std::string Organization;
  bool ConfirmReading = false;
  bool DispositionNotification = true;  // with ConfirmReading
  std::string StartCommand = "HELO";
  std::string LogFile;
  TqpxSmtpSecurity Security = TqpxSmtpSecurity::None;
  std::string CaFile;  // one more trusted authority (PEM)

  // Runs the whole conversation; true when the message was accepted and the server said goodbye.
  bool Open();
  // From another thread or a handler: stops the conversation at once.
  void Close();
  bool GetActive() const noexcept { return active_; }
  void SetActive(bool value);
  bool Breaked() const noexcept { return breaked_; }
  const std::vector<std::string>& Errors() const noexcept { return errors_; }
  // The conversation as logged (credentials masked).
  const std::vector<std::string>& Log() const noexcept { return log_; }
  // The composed message as it went out (before dot-stuffing); for callers that keep a copy.
  const std::string& SentMessage() const noexcept { return sent_; }

private:
  struct Reply {
    int code = 0;
    std::vector<std::string> lines;
    std::string Last() const { return lines.empty() ? std::string() : lines.back(); }
  };
  void Converse();
  Reply ReadReply();
  void Send(const std::string& line, const std::string& shown = {});
  Reply Command(const std::string& line, const std::string& step, std::initializer_list<int> expected,
                const std::string& shown = {});
  [[noreturn]] void Unexpected(const Reply& reply);
  [[noreturn]] void RefuseRecipient(const std::string& address, const Reply& reply, bool dataOpen);
  void Greet(bool allowHelo);
  void Login();
  bool HasCapability(const std::string& keyword) const;
  std::vector<std::string> AuthMechanisms() const;
  std::chrono::steady_clock::time_point NextDeadline() const;
  void CheckBreak();
  void AddLog(const std::string& line);
  void SaveLog();

  std::unique_ptr<Socket> socket_;
  std::string step_;    // the step now running, named in errors
  std::string buffer_;  // bytes read but not yet taken as reply lines
  std::vector<std::string> capabilities_;
  bool esmtp_ = false;
  std::atomic<bool> active_{false}, breaked_{false};
  std::vector<std::string> errors_, log_;
  std::string sent_;
};

}  // namespace qpx
