#pragma once
// Where the demo databases live.
#include <string>

namespace qpx {

// The folder holding demo.db and northwind.db: $QPX_DATA_DIR when set; else the program's folder
// or a "share" folder beside or above it, whichever holds demo.db; else the build's data folder.
std::string FindDataFolder();

}  // namespace qpx
