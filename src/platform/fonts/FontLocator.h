#pragma once
// Finds the font file for a family name and style through fontconfig, with a private
// configuration built from the project's own alias file, so that the result does not depend on
// the user's fontconfig set-up (Arial always means Liberation Sans, and so on).
#include <string>
#include <string_view>

namespace qpx {

struct FontMatch {
  std::string file;        // path of the font file
  int faceIndex = 0;       // face inside a collection file
  std::string family;      // family name of the face found
  bool bold = false;       // the face found is bold
  bool italic = false;     // the face found is italic or oblique
  // The style was asked for but the face found lacks it; drawing may simulate it.
  bool syntheticBold = false;
  bool syntheticItalic = false;
};

// The best face for a family and style. An unknown family gets the sans-serif default.
// Throws qpx::Exception when no font at all is installed.
FontMatch LocateFont(std::string_view family, bool bold, bool italic);

// The alias file compiled into the library (fontconfig XML).
std::string_view FontAliasConfig();

}  // namespace qpx
