// The package's resources and the names of their files in a firmware folder.
#pragma once

#include <string>

namespace tools {

inline constexpr int kMainImageId = 130;
inline constexpr int kBootImageId = 131;
inline constexpr int kBootBuildId = 132;
inline constexpr int kHipotVariant1Id = 134;
inline constexpr int kHipotOtherId = 136;

// "130.srec", "131.srec", "132.txt", "134.hex", "136.hex"; empty for an id
// that is not part of the package. res/CMakeLists.txt uses the same names.
std::string FileName(int id);

}  // namespace tools
