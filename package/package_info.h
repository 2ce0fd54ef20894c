// What the program carries, for `zq-upgrade --package-info`: the packaged
// version, the serial-number masks, the boot loader build, and each image's
// number, size and SHA-256, so that a build can be matched to its firmware
// files without a display or a tester.
#pragma once

#include <ostream>

// Reads the package header into the application object (ReadPackageHeader)
// and prints it and the five images to `out`, one item a line.
void PrintPackageInfo(std::ostream& out);
