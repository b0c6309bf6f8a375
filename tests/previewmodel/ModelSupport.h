/*
 * Test doubles that let the preview model run without a display or a real report. FakeView answers
 * the model's size queries from plain fields and records the messages, hints, URLs, commands,
 * cursor, repaints and scroll ranges it is sent, so tests can check what the model did. SizedPages
 * reports a page count and page sizes and builds no page objects. A4Pages produces the size lists
 * that both of them are given.
 */
#pragma once
// A page area without a display for the preview model, and a store of blank pages of given sizes.
#include <string>
#include <utility>
#include <vector>

#include "core/report/PreviewPages.h"
#include "preview/PreviewModel.h"

namespace qpx::test {

struct FakeView : TqpxPreviewView {
  // The defaults, 800 x 600 with no scroll bar, are the view that the layout tests' worked numbers
  // assume.
  int width = 800, height = 600, scrollBar = 0;
  std::vector<std::string> messages, progress, hints, urls;
  std::vector<TqpxPreviewCommand> commands;
  int cursor = 0, repaints = 0;
  std::int64_t rangeW = 0, rangeH = 0;
  int ClientWidth() const override { return width; }
  int ClientHeight() const override { return height; }
  int ScrollBarWidth() const override { return scrollBar; }
  void ScrollRangesChanged(std::int64_t w, std::int64_t h) override { rangeW = w, rangeH = h; }
  void Repaint() override { ++repaints; }
  void ShowMessage(const std::string& t) override { messages.push_back(t); }
  void ShowProgressMessage(const std::string& t) override { progress.push_back(t); }
  void ShowHint(const std::string& t) override { hints.push_back(t); }
  void SetCursor(int c) override { cursor = c; }
  void OpenURL(const std::string& u) override { urls.push_back(u); }
  void Command(TqpxPreviewCommand c) override { commands.push_back(c); }
};

// Pages of the given sizes in report units, drawing nothing.
class SizedPages : public TqpxCustomPreviewPages {
public:
  explicit SizedPages(std::vector<std::pair<long double, long double>> sizes)
      : TqpxCustomPreviewPages(nullptr), sizes_(std::move(sizes)) {}
  int GetCount() override { return static_cast<int>(sizes_.size()); }
  TqpxComponent* GetPage(int) override { return nullptr; }
  void Clear() override { sizes_.clear(); }
  void Initialize() override {}
  void LoadFromStream(Stream&, bool) override {}
  void SaveToStream(Stream&) override {}
  bool LoadFromFile(const std::string&, bool) override { return false; }
  void SaveToFile(const std::string&) override {}
  void GetPageSize(int i, long double& w, long double& h) override {
    // Outside 0..count-1 both sizes come back as 0, so the model sees an empty page instead of
    // reading past the list.
    if (i < 0 || i >= GetCount()) {
      w = h = 0;
      return;
    }
    w = sizes_[static_cast<std::size_t>(i)].first;
    h = sizes_[static_cast<std::size_t>(i)].second;
  }

private:
  std::vector<std::pair<long double, long double>> sizes_;
};

inline std::vector<std::pair<long double, long double>> A4Pages(int n) {
  // 794 x 1123 units is the same page size that GetPageSize reports for a default report page in
  // the store tests.
  return std::vector<std::pair<long double, long double>>(static_cast<std::size_t>(n), {794, 1123});
}

}  // namespace qpx::test
