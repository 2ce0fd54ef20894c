// The header of the embedded firmware package: version, serial-number masks
// and the boot loader build, read into the application object.
#pragma once

// Reads resource 130's header records and resource 132 into the application
// object's m_nPkgMajor, m_nPkgMinor, m_nPkgBuild, m_saSerialMasks and
// m_nPkgBootBuild.
void ReadPackageHeader();
