#pragma once
// Comparison against golden files under tests/data. With QPX_UPDATE_GOLDEN=1 in the environment
// the golden file is (re)written from the actual text instead, and the test says so.
#include <string>

namespace qpx::test {

// Fails the test, printing the first differing line and the whole actual text, when `actual`
// differs from tests/data/<relative>.
void ExpectMatchesGolden(const std::string& actual, const std::string& relative);

}  // namespace qpx::test
