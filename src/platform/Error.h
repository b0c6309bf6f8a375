#pragma once
// The one base of the system's exceptions: a string-table name and the text shown to users.
#include <stdexcept>
#include <string>

namespace qpx {

class Exception : public std::runtime_error {
public:
  Exception(std::string name, const std::string& text) : std::runtime_error(text), name_(std::move(name)) {}
  explicit Exception(const std::string& text) : std::runtime_error(text) {}
  // String-table name of the message, empty for texts built at run time.
  const std::string& Name() const noexcept { return name_; }
  std::string Text() const { return what(); }

private:
  std::string name_;
};

// Raised for bad input: carries where it happened (file, element, line or offset) in the text.
class FormatError : public Exception {
public:
  using Exception::Exception;
};

}  // namespace qpx
