// The header of the embedded firmware package: version, serial-number masks
// and the boot loader build, read into the application object.
#pragma once

// Reads resource 130's header records and resource 132 into the application
// object's m_nPkgMajor, m_nPkgMinor, m_nPkgBuild, m_saSerialMasks and
// m_nPkgBootBuild.
void ReadPackageHeader();
// Reads resource 132 into m_nPkgBootBuild, which keeps its value when the
// package has no boot loader build. Part of ReadPackageHeader; the upgrade
// page reads it afresh for each run (the offer of a boot loader update uses
// it up for the rest of that run).
void ReadPackageBootBuild();
