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

}  // namespace qpx
