#pragma once
// A set of values of a C++ enumeration whose ordinals are 0..31, kept as a bit mask (bit i for
// ordinal i): the form in which set properties are published and written to templates.
#include <cstdint>
#include <initializer_list>

namespace qpx {

template <class E>
class SetOf {
public:
  constexpr SetOf() noexcept = default;
  constexpr SetOf(std::initializer_list<E> items) noexcept {
    for (E e : items) mask_ |= Bit(e);
  }
  static constexpr SetOf FromMask(std::uint32_t mask) noexcept {
    SetOf s;
    s.mask_ = mask;
    return s;
  }

  constexpr std::uint32_t Mask() const noexcept { return mask_; }
  constexpr bool Contains(E e) const noexcept { return (mask_ & Bit(e)) != 0; }
  constexpr bool Empty() const noexcept { return mask_ == 0; }
  constexpr SetOf& Include(E e) noexcept {
    mask_ |= Bit(e);
    return *this;
  }
  constexpr SetOf& Exclude(E e) noexcept {
    mask_ &= ~Bit(e);
    return *this;
  }
  constexpr SetOf operator|(SetOf o) const noexcept { return FromMask(mask_ | o.mask_); }
  constexpr SetOf operator&(SetOf o) const noexcept { return FromMask(mask_ & o.mask_); }
  constexpr SetOf operator-(SetOf o) const noexcept { return FromMask(mask_ & ~o.mask_); }
  friend constexpr bool operator==(SetOf a, SetOf b) noexcept { return a.mask_ == b.mask_; }

private:
  static constexpr std::uint32_t Bit(E e) noexcept { return std::uint32_t{1} << static_cast<unsigned>(e); }
  std::uint32_t mask_ = 0;
};

}  // namespace qpx
