#include "Command.h"

#include <cctype>
#include "platform/Error.h"
#include "platform/Files.h"

namespace qpx::cli {

bool Args::Flag(const std::string& name) {
  const std::string key = (name.size() == 1 ? "-" : "--") + name;
  bool found = false;
  for (auto it = words_.begin(); it != words_.end();) {
    if (*it == key) {
      it = words_.erase(it);
      found = true;
    } else {
      ++it;
    }
  }
  return found;
}

std::vector<std::string> Args::Options(const std::string& name) {
  // One-letter options are spelled with one dash ("-o FILE").
  const std::string key = (name.size() == 1 ? "-" : "--") + name;
  std::vector<std::string> values;
  for (auto it = words_.begin(); it != words_.end();) {
    if (*it == key) {
      if (it + 1 == words_.end()) throw UsageError{key + " needs a value"};
      values.push_back(*(it + 1));
      it = words_.erase(it, it + 2);
    } else if (it->rfind(key + "=", 0) == 0) {
      values.push_back(it->substr(key.size() + 1));
      it = words_.erase(it);
    } else {
      ++it;
    }
  }
  return values;
}

std::optional<std::string> Args::Option(const std::string& name) {
  auto values = Options(name);
  if (values.empty()) return std::nullopt;
  return values.back();
}

std::vector<std::string> Args::Positional() {
  for (const auto& w : words_)
    // "-" (standard input) and "-5" (a number) are words, not options.
    if (w.size() > 1 && w[0] == '-' && (w[1] == '-' || std::isalpha(static_cast<unsigned char>(w[1]))))
      throw UsageError{"unknown option " + w};
  return words_;
}

std::string ReadSingleFileArgument(Args& args, std::string& path) {
  std::vector<std::string> files = args.Positional();
  if (files.empty()) throw UsageError{"missing script file"};
  if (files.size() > 1) throw UsageError{"too many arguments"};
  path = files[0];
  // Scripts are text: a special file or a huge one is refused, not read for ever.
  return ReadFileText(path, 16u * 1024 * 1024);
}

}  // namespace qpx::cli
