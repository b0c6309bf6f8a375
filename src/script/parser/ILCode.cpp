/*
 * Converts a SyntaxTree to indented XML text and back. Writing walks the tree with an explicit
 * stack, one element per line. Reading loads an XML document and rebuilds the nodes with a
 * worklist, refusing trees nested TqsILParser::kMaxNesting deep or more.
 */
#include "script/parser/ILCode.h"

#include "platform/Error.h"
#include "script/parser/ILParser.h"
#include "xml/XML.h"

namespace qpx::script {

std::string EscapeILValue(std::string_view s) {
  std::string r;
  r.reserve(s.size());
  for (char ch : s) {
    unsigned char c = static_cast<unsigned char>(ch);
    // Only bytes below 32, 127 and the four markup characters become decimal references, e.g. a
    // tab gives "&#9;" and '<' gives "&#60;"; bytes from 128 up pass through, so UTF-8 stays
    // intact.
    if (c < 32 || c == 127 || c == '"' || c == '&' || c == '<' || c == '>') {
      r += "&#";
      r += std::to_string(c);
      r += ';';
    } else {
      r += ch;
    }
  }
  return r;
}

namespace {

// Attributes come in a fixed order and are left out when empty or invalid, except text, written
// whenever hasText is set so an empty text still round-trips.
void OpenTag(std::string& out, const SyntaxNode& n, int depth) {
  out.append(static_cast<size_t>(depth) * 2, ' ');
  out += '<';
  out += n.name;
  if (!n.unit.empty()) out += " unit=\"" + EscapeILValue(n.unit) + "\"";
  if (n.hasText) out += " text=\"" + EscapeILValue(n.text) + "\"";
  if (n.pos.Valid()) out += " pos=\"" + n.pos.ToString() + "\"";
  if (n.pos1.Valid()) out += " pos1=\"" + n.pos1.ToString() + "\"";
  if (!n.type.empty()) out += " type=\"" + EscapeILValue(n.type) + "\"";
  out += n.children.empty() ? "/>\n" : ">\n";
}

}  // namespace

std::string ILCodeText(const SyntaxTree& tree) {
  std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>\n";
  // Depth-first without recursion: (node, next child index).
  std::vector<std::pair<const SyntaxNode*, size_t>> stack;
  OpenTag(out, tree.root, 0);
  if (!tree.root.children.empty()) stack.emplace_back(&tree.root, 0);
  while (!stack.empty()) {
    // With k entries on the stack the top node is at depth k-1, so its closing tag is indented k-1
    // levels and its children k.
    auto& [node, next] = stack.back();
    if (next == node->children.size()) {
      out.append((stack.size() - 1) * 2, ' ');
      out += "</" + node->name + ">\n";
      stack.pop_back();
      continue;
    }
    // next is advanced before the push below, which may reallocate the stack and leave node and
    // next dangling.
    const SyntaxNode& child = *node->children[next++];
    OpenTag(out, child, static_cast<int>(stack.size()));
    if (!child.children.empty()) stack.emplace_back(&child, 0);
  }
  return out;
}

void WriteILCode(const SyntaxTree& tree, Stream& out) { out.Write(ILCodeText(tree)); }

std::unique_ptr<SyntaxTree> ReadILCode(Stream& in, const std::string& source) {
  TqpxXMLDocument doc;
  doc.LoadFromStream(in, false, source);
  const TqpxXMLItem& root = doc.Root();
  std::string where = source.empty() ? std::string("syntax tree") : source;
  if (root.Name != "program")
    throw FormatError("Invalid file format: " + where + " has no 'program' element");
  const bool old = doc.OldVersion;
  // Values from documents flagged as old pass through Utf8ToCp1252 before references are decoded;
  // found tells whether the attribute exists at all.
  auto prop = [old](const TqpxXMLItem& e, std::string_view name, bool* found) {
    std::string_view raw = e.GetRawProp(name, found);
    if (!*found) return std::string();
    return UnescapeXMLValue(old ? Utf8ToCp1252(raw) : std::string(raw));
  };
  auto fill = [&](const TqpxXMLItem& e, SyntaxNode& n) {
    bool found = false;
    n.text = prop(e, "text", &found);
    n.hasText = found;
    n.pos = TextPos::Parse(prop(e, "pos", &found));
    n.pos1 = TextPos::Parse(prop(e, "pos1", &found));
    n.unit = prop(e, "unit", &found);
    n.type = prop(e, "type", &found);
  };
  auto tree = std::make_unique<SyntaxTree>();
  fill(root, tree->root);
  // Children are appended in order before being queued, so sibling order holds although the
  // worklist pops the last first; their addresses stay fixed because each node lives behind a
  // unique_ptr.
  std::vector<std::pair<const TqpxXMLItem*, SyntaxNode*>> work{{&root, &tree->root}};
  std::vector<size_t> depth{0};
  while (!work.empty()) {
    auto [src, dst] = work.back();
    size_t d = depth.back();
    work.pop_back();
    depth.pop_back();
    // The root is depth 0; reaching depth kMaxNesting fails the whole read.
    if (d >= static_cast<size_t>(TqsILParser::kMaxNesting))
      throw FormatError("Invalid file format: " + where + " is nested too deeply");
    for (size_t i = 0; i < src->Count(); ++i) {
      const TqpxXMLItem& e = (*src)[i];
      auto n = std::make_unique<SyntaxNode>(e.Name);
      fill(e, *n);
      dst->children.push_back(std::move(n));
      work.emplace_back(&e, dst->children.back().get());
      depth.push_back(d + 1);
    }
  }
  return tree;
}

std::unique_ptr<SyntaxTree> ReadILCodeText(const std::string& text, const std::string& source) {
  MemoryStream in(text);
  return ReadILCode(in, source);
}

}  // namespace qpx::script
