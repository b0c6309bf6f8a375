#pragma once
// The text form of a syntax tree ("IL code"): an XML document with root `program`, one element
// per line, indented by two blanks per level. GetILCode writes it and SetILCode reads it back;
// attribute values use numeric character references for control characters, ", &, < and >, and
// both numeric and named references are decoded on reading, so any value survives a round trip.
#include <memory>
#include <string>

#include "platform/Stream.h"
#include "script/parser/SyntaxTree.h"

namespace qpx::script {

std::string ILCodeText(const SyntaxTree& tree);
void WriteILCode(const SyntaxTree& tree, Stream& out);
// Throws qpx::FormatError (or the XML reader's error) for text that is no syntax tree; `source`
// names the stream in messages.
std::unique_ptr<SyntaxTree> ReadILCode(Stream& in, const std::string& source = {});
std::unique_ptr<SyntaxTree> ReadILCodeText(const std::string& text, const std::string& source = {});

// Escaping of IL attribute values.
std::string EscapeILValue(std::string_view s);

}  // namespace qpx::script
