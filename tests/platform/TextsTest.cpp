/*
 * Checks that Tr returns the fallback text while no lookup is installed and the lookup's result
 * once one is; the lookup is reset afterwards so later tests see the fallback.
 */
#include <gtest/gtest.h>

#include "platform/Texts.h"

namespace {

std::string Upper(std::string_view name, std::string_view) { return "<" + std::string(name) + ">"; }

TEST(Texts, FallbackUntilALookupIsInstalled) {
  qpx::SetTextLookup(nullptr);
  EXPECT_EQ(qpx::Tr("clErrors", "The following error(s) have occured:"),
            "The following error(s) have occured:");
  qpx::SetTextLookup(&Upper);
  EXPECT_EQ(qpx::Tr("clErrors", "x"), "<clErrors>");
  qpx::SetTextLookup(nullptr);
}

}  // namespace
