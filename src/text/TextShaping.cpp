/*
 * Prepares mixed-script text for measuring and display on top of the font service's shaping.
 * Direction classes each character as left-to-right, right-to-left or neutral. SplitSegments cuts
 * a line into stretches that need shaping and stretches that do not, and SplitByDirection cuts a
 * shaped stretch into runs of one strong direction. CharacterAdvances uses both to give every
 * character a width, adding each shaped glyph's advance to one character of the run it was shaped
 * in. VisualOrder resolves the neutrals and returns logical indices in left-to-right display
 * order.
 */
#include "text/TextShaping.h"

#include <algorithm>
#include <utility>

#include "platform/fonts/FontService.h"

namespace qpx {

namespace {

enum Dir { kNeutral, kLtr, kRtl };

Dir Direction(char32_t c) {
  // Inside right-to-left ranges, digits and the marks that attach to letters are neutral, so they
  // neither start a run nor break one.
  if (IsRightToLeft(c)) {
    // Arabic-Indic digits read left to right inside right-to-left text; treat them as neutral.
    if ((c >= 0x0660 && c <= 0x0669) || (c >= 0x06F0 && c <= 0x06F9)) return kNeutral;
    if (c >= 0x0591 && c <= 0x05C7 && c != 0x05BE && c != 0x05C0 && c != 0x05C3 && c != 0x05C6) return kNeutral;  // points
    if ((c >= 0x064B && c <= 0x065F) || c == 0x0670) return kNeutral;  // harakat
    return kRtl;
  }
  // In ASCII only letters and digits are strong; blanks and punctuation follow their neighbours.
  if (c < 0x80) {
    if ((c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z')) return kLtr;
    if (c >= U'0' && c <= U'9') return kLtr;
    return kNeutral;
  }
  // Combining marks, general punctuation, Latin-1 symbols and the multiplication and division
  // signs are neutral; every other code point outside the right-to-left ranges counts as left to
  // right.
  if (c >= 0x0300 && c <= 0x036F) return kNeutral;
  if (c >= 0x2000 && c <= 0x206F) return kNeutral;  // general punctuation
  if (c >= 0x00A0 && c <= 0x00BF) return kNeutral;
  if (c == 0x00D7 || c == 0x00F7) return kNeutral;
  return kLtr;
}

}  // namespace

bool WordNeedsShaping(const char32_t* text, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (NeedsShaping(text[i])) return true;
  return false;
}

std::vector<DirectionRun> SplitByDirection(const char32_t* text, std::size_t n) {
  std::vector<DirectionRun> runs;
  if (n == 0) return runs;
  Dir current = kNeutral;
  // The stretch starts in the direction of its first strong character, or left to right when it
  // has none, so leading neutrals join the first run.
  for (std::size_t i = 0; i < n && current == kNeutral; ++i) current = Direction(text[i]);
  if (current == kNeutral) current = kLtr;
  DirectionRun run{0, 0, current == kRtl};
  for (std::size_t i = 0; i < n; ++i) {
    Dir d = Direction(text[i]);
    // Only a strong character of the other direction ends a run; neutrals stay in the run they
    // fall in. Two Latin letters, a blank and four Hebrew letters give [0,3) left to right and
    // [3,7) right to left.
    if (d != kNeutral && d != current) {
      run.length = i - run.start;
      runs.push_back(run);
      current = d;
      run = DirectionRun{i, 0, d == kRtl};
    }
  }
  run.length = n - run.start;
  runs.push_back(run);
  return runs;
}

void SplitSegments(const char32_t* text, std::size_t n, std::vector<Segment>& out) {
  out.clear();
  std::size_t i = 0;
  // Each pass covers the blanks before a word and the word itself. The segments tile the text
  // without gaps, and neighbouring segments always differ in `shaped` because like ones are
  // merged.
  while (i < n) {
    // A word and the blanks before it.
    std::size_t ws = i;
    while (ws < n && text[ws] == U' ') ++ws;
    std::size_t we = ws;
    bool shape = false;
    while (we < n && text[we] != U' ') {
      if (NeedsShaping(text[we])) shape = true;
      ++we;
    }
    // Blanks between two shaped words stay inside one shaped segment. So a Latin word, a blank,
    // two Arabic words, a blank and a Latin word give three segments: unshaped, shaped and
    // unshaped.
    if (shape && !out.empty() && out.back().shaped && out.back().start + out.back().length == i) {
      out.back().length = we - out.back().start;  // blanks between shaped words stay in the stretch
    } else if (shape) {
      // Blanks before a shaped word that follows unshaped text join the unshaped side; trailing
      // blanks form an empty word and do the same.
      if (ws > i) {
        if (!out.empty() && !out.back().shaped) out.back().length += ws - i;
        else out.push_back(Segment{i, ws - i, false});
      }
      out.push_back(Segment{ws, we - ws, true});
    } else if (!out.empty() && !out.back().shaped) {
      out.back().length = we - out.back().start;
    } else {
      out.push_back(Segment{i, we - i, false});
    }
    i = we;
  }
}

// adv must have room for n values; each gets the width assigned to its character.
void CharacterAdvances(const FontInstance& font, const char32_t* text, std::size_t n, std::int64_t* adv) {
  // Most text has nothing beyond the basic alphabets: straight from the table.
  char32_t high = 0;
  for (std::size_t k = 0; k < n; ++k) high = text[k] > high ? text[k] : high;
  // Any code point at or above U+0300 sends the whole line through segmentation; below that, each
  // character is measured alone.
  if (high < 0x0300) {
    for (std::size_t k = 0; k < n; ++k) adv[k] = font.Map(text[k]).advance;
    return;
  }
  // thread_local keeps the buffers' capacity between calls without sharing it across threads;
  // SplitSegments clears the vector first.
  thread_local std::vector<Segment> segments;
  SplitSegments(text, n, segments);
  for (const Segment& seg : segments) {
    const char32_t* t = text + seg.start;
    std::int64_t* a = adv + seg.start;
    if (!seg.shaped) {
      for (std::size_t k = 0; k < seg.length; ++k) a[k] = font.Map(t[k]).advance;
      continue;
    }
    // Characters of a shaped segment start at zero because several may share one glyph, or one may
    // receive the advances of several glyphs.
    for (std::size_t k = 0; k < seg.length; ++k) a[k] = 0;
    thread_local std::vector<ShapedGlyph> glyphs;
    for (const DirectionRun& r : SplitByDirection(t, seg.length)) {
      font.Shape(t + r.start, r.length, r.rightToLeft, glyphs);
      for (const ShapedGlyph& g : glyphs) {
        // The clamp against the run length keeps every write inside the run, and all glyph
        // advances are added, so a run's widths sum to its glyphs' advances.
        std::size_t c = g.cluster < r.length ? g.cluster : r.length - 1;
        a[r.start + c] += g.xAdvance;
      }
    }
  }
}

std::vector<std::size_t> VisualOrder(const char32_t* text, std::size_t n, bool rightToLeftBase) {
  std::vector<Dir> dir(n);
  for (std::size_t i = 0; i < n; ++i) dir[i] = Direction(text[i]);
  Dir base = rightToLeftBase ? kRtl : kLtr;
  // Neutrals take the direction of strong neighbours that agree, else the base direction.
  std::size_t i = 0;
  while (i < n) {
    if (dir[i] != kNeutral) {
      ++i;
      continue;
    }
    std::size_t e = i;
    while (e < n && dir[e] == kNeutral) ++e;
    Dir before = i > 0 ? dir[i - 1] : base;
    Dir after = e < n ? dir[e] : base;
    // Example with a left-to-right base: in Latin letters, ", " and then Hebrew letters, the comma
    // and blank lie between L and R, so they take the base direction and stay with the Latin run.
    // At either end of the text, the base direction counts as the missing neighbour.
    Dir d = before == after ? before : base;
    for (std::size_t k = i; k < e; ++k) dir[k] = d;
    i = e;
  }
  // Runs of one resolved direction, in logical order.
  std::vector<std::pair<std::size_t, std::size_t>> runs;
  for (std::size_t s = 0; s < n;) {
    std::size_t e = s + 1;
    while (e < n && dir[e] == dir[s]) ++e;
    runs.emplace_back(s, e);
    s = e;
  }
  // With a right-to-left base, runs are laid out from the right, so their order is reversed;
  // right-to-left runs are also emitted backwards. order[k] is the logical index shown k-th from
  // the left: two Latin letters and then three Hebrew letters give 0,1,4,3,2 with a left-to-right
  // base.
  if (base == kRtl) std::reverse(runs.begin(), runs.end());
  std::vector<std::size_t> order;
  order.reserve(n);
  for (auto [s, e] : runs) {
    if (dir[s] == kRtl)
      for (std::size_t k = e; k-- > s;) order.push_back(k);
    else
      for (std::size_t k = s; k < e; ++k) order.push_back(k);
  }
  return order;
}

}  // namespace qpx
