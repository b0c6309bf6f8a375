#pragma once
// ICC colour profiles that documents embed (PDF/A's output intent).
#include <string>

namespace qpx {

// An sRGB IEC 61966-2.1 profile, as bytes; throws Exception when it cannot be made.
std::string SrgbIccProfile();

}  // namespace qpx
