#pragma once
// Lower layers look texts up through this hook; the string table installs itself here at start-up,
// so the layers below it never link against it.
#include <string>
#include <string_view>

namespace qpx {

using TextLookup = std::string (*)(std::string_view name, std::string_view fallback);

// Installs the lookup (nullptr restores the default, which answers the fallback).
void SetTextLookup(TextLookup lookup);

// The user-visible text of a string-table name; `fallback` (the built-in English text) until a
// table is installed or when the table lacks the name.
std::string Tr(std::string_view name, std::string_view fallback);

// Tr of a text with one "%s" (tables carry the placeholder), with `arg` put in its place.
std::string TrArg(std::string_view name, std::string_view fallback, std::string_view arg);

}  // namespace qpx
