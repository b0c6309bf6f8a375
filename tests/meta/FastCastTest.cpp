// FastCast must answer exactly as dynamic_cast does, for hits of its per-type table as for misses,
// across single, multiple and virtual inheritance, failures and null.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "meta/FastCast.h"

namespace {

struct Root {
  virtual ~Root() = default;
  int root = 1;
};
struct Left : Root {
  int left = 2;
};
struct Mixin {
  virtual ~Mixin() = default;
  int mixin = 3;
};
// The mixin lies at a non-zero offset from Root.
struct Both : Left, Mixin {
  int both = 4;
};
struct Deep : Both {
  int deep = 5;
};
struct VBase {
  virtual ~VBase() = default;
  int v = 6;
};
struct VA : virtual VBase, Root {};
struct VB : virtual VBase {};
struct Diamond : VA, VB {};

template <class T>
void ExpectSame(Root* p) {
  // Twice: the first call fills the table, the second answers from it.
  for (int i = 0; i < 2; ++i) EXPECT_EQ(qpx::meta::FastCast<T>(p), dynamic_cast<T*>(p));
  const Root* c = p;
  EXPECT_EQ(qpx::meta::FastCast<const T>(c), dynamic_cast<const T*>(c));
}

TEST(FastCast, AnswersAsDynamicCast) {
  std::vector<std::unique_ptr<Root>> objects;
  objects.push_back(std::make_unique<Root>());
  objects.push_back(std::make_unique<Left>());
  objects.push_back(std::make_unique<Both>());
  objects.push_back(std::make_unique<Deep>());
  objects.push_back(std::make_unique<VA>());
  objects.push_back(std::make_unique<Diamond>());
  // Interleaved types, repeated: every slot sees changing and repeated keys.
  for (int round = 0; round < 3; ++round)
    for (auto& o : objects) {
      ExpectSame<Root>(o.get());
      ExpectSame<Left>(o.get());
      ExpectSame<Mixin>(o.get());
      ExpectSame<Both>(o.get());
      ExpectSame<Deep>(o.get());
      ExpectSame<VBase>(o.get());
      ExpectSame<VA>(o.get());
      ExpectSame<Diamond>(o.get());
    }
  // The offset found for one object serves another of the same type.
  Deep a, b;
  Mixin* ma = qpx::meta::FastCast<Mixin>(static_cast<Root*>(&a));
  Mixin* mb = qpx::meta::FastCast<Mixin>(static_cast<Root*>(&b));
  EXPECT_EQ(ma, static_cast<Mixin*>(&a));
  EXPECT_EQ(mb, static_cast<Mixin*>(&b));
  EXPECT_EQ(mb->mixin, 3);
  EXPECT_EQ(qpx::meta::FastCast<Mixin>(static_cast<Root*>(nullptr)), nullptr);
}

}  // namespace
