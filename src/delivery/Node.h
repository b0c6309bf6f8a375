#pragma once
// The container tree of one transfer: folders and the files opened in them. Children are kept
// sorted by name without regard to ASCII case; every node knows how many files lie at and below
// it; the root keeps an index from stream to node so that giving a stream back is not a search.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

#include "core/report/IOTransport.h"
#include "platform/AsciiCase.h"

namespace qpx {

class TqpxNode {
public:
  // Told (on the root only) when a child is named or given an object, and when one is removed.
  using ItemEvent = std::function<void(const std::string& name, bool isFolder, Stream* object)>;

  TqpxNode() = default;
  ~TqpxNode();
  TqpxNode(const TqpxNode&) = delete;
  TqpxNode& operator=(const TqpxNode&) = delete;

  std::string Name;
  bool OwnObject = true;
  TqpxFilterAccess FilterAccess = faWrite;
  ItemEvent OnAddItem, OnRemoveItem;

  // The child of that name (the existing one when the name is taken); `object` is taken over
  // when OwnObject is on. A node added with an object counts as a file.
  TqpxNode* Add(const std::string& name, Stream* object = nullptr, bool isFolder = true);
  TqpxNode* Find(const std::string& name, bool searchInChildren = false);
  TqpxNode* Find(const Stream* object, bool searchInChildren = true);
  int Count() const noexcept { return static_cast<int>(children_.size()); }
  // The child by index in name order; nullptr outside 0..Count()-1.
  TqpxNode* Items(int index);
  TqpxNode* Parent() const noexcept { return parent_; }
  TqpxNode* Root() noexcept;
  // Frees a child with everything below it (its streams too).
  void RemoveNode(TqpxNode* node);
  void Clear();

  const std::string& OriginalName() const noexcept { return originalName_; }
  // A non-empty original name makes the node a file.
  void SetOriginalName(const std::string& name);
  Stream* ObjectData() const noexcept { return object_; }
  // Replaces the object (the old one is freed when owned).
  void SetObjectData(Stream* object);
  // Frees the object when owned and forgets it.
  void FreeObject();
  // Forgets the object without freeing it (someone else owns it).
  void ReleaseObject() noexcept;
  int FilesCount() const noexcept { return filesCount_; }
  bool IsFile() const noexcept { return isFile_; }
  // The names from below the root down to this node, joined by `sep`.
  std::string RelativePath(char sep = '/') const;
  // Every node of the subtree, depth first (this one included).
  void ForEach(const std::function<void(TqpxNode&)>& fn);

private:
  void MarkFile();
  void Index(Stream* object, TqpxNode* node);
  void Unindex(Stream* object);
  void Notify(bool added, const std::string& name, bool isFolder, Stream* object);

  struct NameLess {
    bool operator()(const std::string& a, const std::string& b) const noexcept {
      std::size_t n = a.size() < b.size() ? a.size() : b.size();
      for (std::size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(AsciiLower(a[i]));
        unsigned char y = static_cast<unsigned char>(AsciiLower(b[i]));
        if (x != y) return x < y;
      }
      return a.size() < b.size();
    }
  };
  std::map<std::string, std::unique_ptr<TqpxNode>, NameLess> children_;
  TqpxNode* parent_ = nullptr;
  std::string originalName_;
  Stream* object_ = nullptr;
  std::unique_ptr<Stream> owned_;
  bool isFile_ = false;
  bool isFolder_ = true;
  int filesCount_ = 0;
  // Root only: stream -> node holding it.
  std::unordered_map<const Stream*, TqpxNode*> index_;
};

}  // namespace qpx
