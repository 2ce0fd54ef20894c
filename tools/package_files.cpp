/*
 * Names the file of each package resource: its number plus an ending that tells the kind of
 * content.
 */
#include "tools/package_files.h"

namespace tools {

std::string FileName(int id) {
  switch (id) {
    case kMainImageId:
    case kBootImageId:
      return std::to_string(id) + ".srec";
    case kBootBuildId:
      return std::to_string(id) + ".txt";
    case kHipotVariant1Id:
    case kHipotOtherId:
      return std::to_string(id) + ".hex";
    default:
      return {};
  }
}

}  // namespace tools
