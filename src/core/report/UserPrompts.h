#pragma once
// Everything the report asks of the user (a password, a message box) goes through this interface, so
// that the library runs without a display. The headless implementation answers a password from a
// preset (the command line) or the environment variable QPX_PASSWORD and writes messages to stderr;
// the GUI installs its own.
#include <memory>
#include <optional>
#include <string>

namespace qpx {

class TqpxUserPrompts {
public:
  virtual ~TqpxUserPrompts() = default;
  // Asks for a password; nullopt when the user cancels (or nobody can answer).
  virtual std::optional<std::string> AskPassword(const std::string& caption, const std::string& prompt) = 0;
  // A modal error box.
  virtual void ShowError(const std::string& title, const std::string& text) = 0;
};

class TqpxHeadlessPrompts : public TqpxUserPrompts {
public:
  // A preset answer wins over QPX_PASSWORD; each is given once per request.
  void SetPassword(std::optional<std::string> password) { preset_ = std::move(password); }
  std::optional<std::string> AskPassword(const std::string& caption, const std::string& prompt) override;
  void ShowError(const std::string& title, const std::string& text) override;

private:
  std::optional<std::string> preset_;
};

// The process-wide prompts (a TqpxHeadlessPrompts until a host installs another).
TqpxUserPrompts& UserPrompts();
// Installs prompts; nullptr goes back to the headless ones. Returns the previous custom prompts.
std::unique_ptr<TqpxUserPrompts> SetUserPrompts(std::unique_ptr<TqpxUserPrompts> prompts);

}  // namespace qpx
