/*
 * Converts TextPos to and from "line:column" text and implements the SyntaxNode operations.
 * Destruction and copying of whole trees use explicit work lists instead of recursion, so a deeply
 * nested tree does not deepen the call stack. Kind tests ignore case, while MapType follows the
 * caseSensitive flag of the tree.
 */
#include "script/parser/SyntaxTree.h"
#include "platform/AsciiCase.h"

#include <charconv>

namespace qpx::script {

std::string TextPos::ToString() const {
  if (!Valid()) return {};
  return std::to_string(line) + ":" + std::to_string(column);
}

// Both sides must be whole decimal numbers that fill their part and are above zero: "3:7" gives
// 3:7, while "3:", "3:7x", "+3:7" and "0:5" all give 0:0.
TextPos TextPos::Parse(std::string_view s) {
  TextPos p;
  size_t colon = s.find(':');
  if (colon == std::string_view::npos) return p;
  int l = 0, c = 0;
  auto r1 = std::from_chars(s.data(), s.data() + colon, l);
  auto r2 = std::from_chars(s.data() + colon + 1, s.data() + s.size(), c);
  if (r1.ec != std::errc() || r1.ptr != s.data() + colon || r2.ec != std::errc() ||
      r2.ptr != s.data() + s.size() || l <= 0 || c <= 0)
    return p;
  p.line = l;
  p.column = c;
  return p;
}

// Each popped node hands its children to pending and is then left empty. When it dies at the end
// of the iteration, its own destructor finds nothing to do, so a chain of 100000 nodes is freed in
// one loop.
SyntaxNode::~SyntaxNode() {
  // Move grandchildren up before each child dies, so no destructor call nests deeper than one.
  std::vector<std::unique_ptr<SyntaxNode>> pending = std::move(children);
  while (!pending.empty()) {
    std::unique_ptr<SyntaxNode> n = std::move(pending.back());
    pending.pop_back();
    if (!n) continue;
    for (auto& c : n->children) pending.push_back(std::move(c));
    n->children.clear();
  }
}

bool SyntaxNode::Is(std::string_view kind) const { return SameText(name, kind); }

const SyntaxNode* SyntaxNode::Find(std::string_view kind) const {
  for (const auto& c : children)
    if (c->Is(kind)) return c.get();
  return nullptr;
}

// Each work item pairs a source node with its already-made copy. The copy receives copies of the
// children, which are queued in turn, so any depth is cloned without recursion.
std::unique_ptr<SyntaxNode> SyntaxNode::Clone() const {
  auto copyOne = [](const SyntaxNode& s) {
    auto n = std::make_unique<SyntaxNode>(s.name);
    n->text = s.text;
    n->hasText = s.hasText;
    n->pos = s.pos;
    n->pos1 = s.pos1;
    n->unit = s.unit;
    n->type = s.type;
    return n;
  };
  auto top = copyOne(*this);
  std::vector<std::pair<const SyntaxNode*, SyntaxNode*>> work{{this, top.get()}};
  while (!work.empty()) {
    auto [src, dst] = work.back();
    work.pop_back();
    dst->children.reserve(src->children.size());
    for (const auto& c : src->children) {
      dst->children.push_back(copyOne(*c));
      work.emplace_back(c.get(), dst->children.back().get());
    }
  }
  return top;
}

const SyntaxNode* SyntaxTree::Types() const { return root.Find("types"); }

// The first `types` child whose name matches wins. An absent `types` node or no match gives "", so
// callers can't tell those two cases apart.
std::string SyntaxTree::MapType(std::string_view languageType) const {
  const SyntaxNode* t = Types();
  if (!t) return {};
  for (const auto& c : t->children) {
    bool same = caseSensitive ? c->name == languageType : SameText(c->name, languageType);
    if (same) return c->type;
  }
  return {};
}

}  // namespace qpx::script
