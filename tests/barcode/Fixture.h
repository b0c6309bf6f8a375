/*
 * Builds report-template XML that puts one barcode object on each page of a page list, writes it
 * into a fresh temporary folder, and reads rendered pictures back through zbarimg. A test calls
 * TempFolder, writes FixtureTemplate's output there with WriteFile, runs the program on that file,
 * and passes each page's PNG to Zbar. The entry at index i becomes the page, title and barcode
 * numbered i + 1, which is how tests name output files and match warnings.
 */
#pragma once
// Generated fixture templates: one barcode per page, and helpers to draw and read them back.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/Picture.h"
#include "support/QpxRun.h"

namespace qpx::bctest {

// One page's barcode. type goes into BarType verbatim, text is escaped, check becomes CalcCheckSum
// True or False, and rotation is written in decimal. extra, when not empty, is inserted raw after
// one space, so it must already be well-formed attribute text.
struct FixturePage {
  std::string type;   // "bcCode39"
  std::string text;
  bool check = false;
  int rotation = 0;
  std::string extra;  // more attributes
};

// Escapes only what would break a double-quoted attribute, plus tab, which XML attribute
// normalisation would otherwise turn into a space. For example, a"&b becomes a&quot;&amp;b.
// Apostrophes and all other bytes, non-ASCII included, pass through unchanged.
inline std::string XmlEscape(const std::string& s) {
  std::string o;
  for (char c : s) {
    switch (c) {
      case '&': o += "&amp;"; break;
      case '<': o += "&lt;"; break;
      case '>': o += "&gt;"; break;
      case '"': o += "&quot;"; break;
      case '\t': o += "&#9;"; break;
      default: o += c;
    }
  }
  return o;
}

inline std::string FixtureTemplate(const std::vector<FixturePage>& pages) {
  std::string x = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<TqpxReport>\n";
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const FixturePage& p = pages[i];
    // Numbering starts at 1, so index 0 yields Page1, Title1 and BarCode1.
    const std::string n = std::to_string(i + 1);
    x += "  <TqpxReportPage Name=\"Page" + n + "\" PaperWidth=\"100\" PaperHeight=\"100\" PaperSize=\"256\">\n";
    x += "    <TqpxReportTitle Name=\"Title" + n + "\" Top=\"20\" Width=\"302\" Height=\"300\">\n";
    x += "      <TqpxBarCodeView Name=\"BarCode" + n + "\" Left=\"40\" Top=\"20\" Width=\"100\" Height=\"120\" BarType=\"" +
         p.type + "\" Text=\"" + XmlEscape(p.text) + "\" CalcCheckSum=\"" + (p.check ? "True" : "False") +
         "\" Rotation=\"" + std::to_string(p.rotation) + "\"" + (p.extra.empty() ? "" : " " + p.extra) + "/>\n";
    x += "    </TqpxReportTitle>\n  </TqpxReportPage>\n";
  }
  return x + "</TqpxReport>\n";
}

// A fresh folder for one test's files.
inline std::filesystem::path TempFolder(const std::string& name) {
  // mkdtemp replaces the trailing XXXXXX in place, so the string's own buffer is passed and then
  // returned as the created folder's path.
  std::string pattern = (std::filesystem::temp_directory_path() / ("qpx-" + name + "-XXXXXX")).string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

// Binary mode writes the text byte for byte with no newline translation; an existing file is
// truncated.
inline void WriteFile(const std::filesystem::path& p, const std::string& text) {
  std::ofstream f(p, std::ios::binary);
  f << text;
}

// What zbarimg reads from a picture (one symbol a line, without the final newline).
inline std::string Zbar(const std::string& png) {
  // -q drops zbarimg's scan summary, so only decoded lines remain. The -S options enable UPC-A,
  // UPC-E, EAN-2 and EAN-5 results and let interleaved 2 of 5 accept codes as short as two digits.
  auto r = test::RunProgram("/usr/bin/zbarimg", {"-q", "--nodbus", "-Supca.enable", "-Supce.enable", "-Sean2.enable",
                                                 "-Sean5.enable", "-Si25.min-length=2", png});
  // Symbols found in one picture stay separated by newlines; only trailing CR and LF characters
  // are removed, so a picture with nothing decoded gives an empty string.
  std::string out = r.out;
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

}  // namespace qpx::bctest
