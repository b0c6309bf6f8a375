#pragma once
// Replays every kept input of a fuzz target (its seeds and fixed crashers) through one oracle.
#include <functional>
#include <string>

namespace qpx::test {

// Calls `oracle` with the bytes of each regular file in tests/data/fuzz/<target>, inside a
// SCOPED_TRACE naming the file; fails the test when the folder holds fewer than `minFiles`.
// Returns how many files ran.
int ReplaySeeds(const std::string& target, const std::function<void(const std::string& bytes)>& oracle,
                int minFiles = 1);

}  // namespace qpx::test
