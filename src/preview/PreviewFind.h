#pragma once
// Finding text in prepared pages: each page is drawn onto a recording canvas and the text it
// draws is read back as runs (one per line of glyphs), in drawing order.
#include <string>
#include <vector>

#include "platform/Canvas.h"

namespace qpx {

class TqpxCustomPreviewPages;

struct TqpxTextRun {
  std::string Text;
  RectD Bounds;  // report units from the page's top-left corner (scale 1)
};

// The text runs of a page drawn at scale 1.
std::vector<TqpxTextRun> CollectTextRuns(TqpxCustomPreviewPages& pages, int index);

// Character index (not byte) of the first occurrence of `what` in `text`, or -1. Without case
// sensitivity both are upper-cased first.
long FindInRun(const std::string& text, const std::string& what, bool caseSensitive);

// The run's text from 10 characters before the match (from its start when the match begins within
// the first ten) to 10 characters after it; positions count characters.
std::string FoundContext(const std::string& text, long matchChar, long matchLength);

// Upper case of every character (Unicode, not only ASCII).
std::u32string UpperText(const std::u32string& s);

}  // namespace qpx
