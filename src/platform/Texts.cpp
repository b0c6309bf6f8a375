/*
 * Keeps one process-wide text lookup in an atomic function pointer. Tr calls it when set and
 * otherwise returns the fallback.
 */
#include "platform/Texts.h"

#include <atomic>

namespace qpx {

namespace {
std::atomic<TextLookup> g_lookup{nullptr};
}

void SetTextLookup(TextLookup lookup) { g_lookup.store(lookup); }

std::string Tr(std::string_view name, std::string_view fallback) {
  if (TextLookup f = g_lookup.load()) return f(name, fallback);
  return std::string(fallback);
}

std::string TrArg(std::string_view name, std::string_view fallback, std::string_view arg) {
  std::string text = Tr(name, fallback);
  // Only the first "%s" is replaced: "Open %s" with "a" gives "Open a".
  if (std::size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, arg);
  else text = std::string(arg) + " " + text;  // a table entry that lost its placeholder
  return text;
}

}  // namespace qpx
