// qpx_demodb_gen OUTDIR: writes the demo databases demo.db and northwind.db into OUTDIR.
#include <cairo.h>

#include <exception>
#include <iostream>

#include "DemoDb.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "Usage: qpx_demodb_gen OUTDIR\n";
    return 2;
  }
  try {
    qpx::demodb::WriteSqliteFiles(argv[1]);
  } catch (const std::exception& e) {
    std::cerr << "qpx_demodb_gen: " << e.what() << "\n";
    return 1;
  }
  cairo_debug_reset_static_data();
  return 0;
}
