// Placeholder until the package reader lands: leaves the start values.
#include "package/package_header.h"

void ReadPackageHeader() {}
