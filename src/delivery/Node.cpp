/*
 * Keeps the container tree consistent. MarkFile raises filesCount_ on a node and on each of its
 * ancestors, and RemoveNode lowers them again by the count of the removed subtree. Every stream
 * attached anywhere is entered in the root's index_, so finding a node by stream from the root is
 * a single lookup. Add and removal events fire only through the root's OnAddItem and OnRemoveItem.
 */
#include "delivery/Node.h"

#include <vector>

namespace qpx {

// Removing every child unindexes and frees the owned streams while the parent links still lead to
// the root.
TqpxNode::~TqpxNode() { Clear(); }

TqpxNode* TqpxNode::Root() noexcept {
  TqpxNode* n = this;
  while (n->parent_) n = n->parent_;
  return n;
}

void TqpxNode::Notify(bool added, const std::string& name, bool isFolder, Stream* object) {
  TqpxNode* root = Root();
  const ItemEvent& ev = added ? root->OnAddItem : root->OnRemoveItem;
  if (ev) ev(name, isFolder, object);
}

void TqpxNode::Index(Stream* object, TqpxNode* node) {
  // Only the root holds the index; it is reached by walking parent_ on each call.
  if (object) Root()->index_[object] = node;
}

void TqpxNode::Unindex(Stream* object) {
  if (object) Root()->index_.erase(object);
}

TqpxNode* TqpxNode::Add(const std::string& name, Stream* object, bool isFolder) {
  auto it = children_.find(name);
  if (it != children_.end()) {
    // An existing name (compared without ASCII case) keeps its node; a given object replaces the
    // node's old one.
    if (object) it->second->SetObjectData(object);
    return it->second.get();
  }
  auto child = std::make_unique<TqpxNode>();
  child->Name = name;
  child->parent_ = this;
  // A node given an object is never a folder.
  child->isFolder_ = isFolder && !object;
  TqpxNode* raw = child.get();
  children_.emplace(name, std::move(child));
  // The name is announced before the object, so a listener sees the node first; SetObjectData then
  // announces the stream.
  Notify(true, name, raw->isFolder_, nullptr);
  if (object) raw->SetObjectData(object);
  return raw;
}

TqpxNode* TqpxNode::Find(const std::string& name, bool searchInChildren) {
  auto it = children_.find(name);
  if (it != children_.end()) return it->second.get();
  if (searchInChildren)
    for (auto& [n, child] : children_)
      if (TqpxNode* found = child->Find(name, true)) return found;
  return nullptr;
}

TqpxNode* TqpxNode::Find(const Stream* object, bool searchInChildren) {
  if (!object) return nullptr;
  // Only the root has the full index; a search from any other node walks its subtree.
  if (!parent_ && searchInChildren) {
    auto it = index_.find(object);
    return it == index_.end() ? nullptr : it->second;
  }
  for (auto& [n, child] : children_) {
    if (child->object_ == object) return child.get();
    if (searchInChildren)
      if (TqpxNode* found = child->Find(object, true)) return found;
  }
  return nullptr;
}

TqpxNode* TqpxNode::Items(int index) {
  if (index < 0 || index >= Count()) return nullptr;
  auto it = children_.begin();
  // Map iterators step one at a time, so this is linear in index.
  std::advance(it, index);
  return it->second.get();
}

void TqpxNode::MarkFile() {
  if (isFile_) return;
  isFile_ = true;
  isFolder_ = false;
  // For example, a file at a/b adds one to b, to a and to the root.
  for (TqpxNode* n = this; n; n = n->parent_) ++n->filesCount_;
}

void TqpxNode::SetOriginalName(const std::string& name) {
  originalName_ = name;
  if (!name.empty()) MarkFile();
}

void TqpxNode::SetObjectData(Stream* object) {
  // Setting the same object again does nothing, so it is neither freed nor counted twice.
  if (object == object_) return;
  FreeObject();
  object_ = object;
  // With OwnObject off the pointer is only borrowed and never freed here.
  if (object && OwnObject) owned_.reset(object);
  if (object) {
    Index(object, this);
    MarkFile();
    Notify(true, Name, false, object);
  }
}

void TqpxNode::FreeObject() {
  Unindex(object_);
  object_ = nullptr;
  owned_.reset();
}

void TqpxNode::ReleaseObject() noexcept {
  Unindex(object_);
  object_ = nullptr;
  (void)owned_.release();
}

void TqpxNode::RemoveNode(TqpxNode* node) {
  if (!node || node->parent_ != this) return;
  auto it = children_.find(node->Name);
  if (it == children_.end() || it->second.get() != node) return;
  // The subtree is moved out before counts and index change, and it is freed, streams included,
  // when gone leaves scope.
  std::unique_ptr<TqpxNode> gone = std::move(it->second);
  children_.erase(it);
  int files = gone->filesCount_;
  for (TqpxNode* n = this; n; n = n->parent_) n->filesCount_ -= files;
  // Unindex on this node resolves to the tree's root, which still holds entries for the whole
  // subtree.
  gone->ForEach([&](TqpxNode& x) { Unindex(x.object_); });
  Notify(false, gone->Name, gone->isFolder_, gone->object_);
  // Detaching makes gone its own root, so its destructor unindexes against itself rather than
  // against the tree it has left.
  gone->parent_ = nullptr;
  gone->index_.clear();
}

void TqpxNode::Clear() {
  std::vector<TqpxNode*> kids;
  // Pointers are copied first because RemoveNode erases from children_, which would invalidate a
  // live iteration.
  for (auto& [n, child] : children_) kids.push_back(child.get());
  for (TqpxNode* k : kids) RemoveNode(k);
}

std::string TqpxNode::RelativePath(char sep) const {
  std::vector<const TqpxNode*> chain;
  // The root's own name is left out, so the root itself gives an empty string.
  for (const TqpxNode* n = this; n && n->parent_; n = n->parent_) chain.push_back(n);
  std::string out;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (!out.empty()) out += sep;
    out += (*it)->Name;
  }
  return out;
}

void TqpxNode::ForEach(const std::function<void(TqpxNode&)>& fn) {
  fn(*this);
  for (auto& [n, child] : children_) child->ForEach(fn);
}

}  // namespace qpx
