/*
 * Builds lcms2's built-in sRGB profile, names its description tag and serialises the profile to
 * bytes for documents to embed.
 */
#include "platform/ColorProfile.h"

#include <lcms2.h>

#include "platform/Error.h"

namespace qpx {

std::string SrgbIccProfile() {
  cmsHPROFILE profile = cmsCreate_sRGBProfile();
  if (profile == nullptr) throw Exception("errIccProfile", "The sRGB colour profile could not be made");
  // Viewers show the description; name it as the standard does.
  if (cmsMLU* mlu = cmsMLUalloc(nullptr, 1)) {
    cmsMLUsetASCII(mlu, "en", "US", "sRGB IEC61966-2.1");
    cmsWriteTag(profile, cmsSigProfileDescriptionTag, mlu);
    cmsMLUfree(mlu);
  }
  // Two passes: with a null buffer the call only reports the size, then it writes into a string of
  // that size. Any failure leaves the string empty, which throws after the profile is closed.
  cmsUInt32Number size = 0;
  std::string bytes;
  if (cmsSaveProfileToMem(profile, nullptr, &size) && size > 0) {
    bytes.resize(size);
    if (!cmsSaveProfileToMem(profile, bytes.data(), &size)) bytes.clear();
  }
  cmsCloseProfile(profile);
  if (bytes.empty()) throw Exception("errIccProfile", "The sRGB colour profile could not be made");
  return bytes;
}

}  // namespace qpx
