#!/usr/bin/env bash
# Makes the Windows installer from the two programs of a release folder:
#   packaging/windows/make-msi.sh OUT.msi VERSION BIN-DIR ICON WXS
# VERSION is the product version (three numbers, e.g. 1.0.0), BIN-DIR the
# folder of zq-upgrade.exe and zq-upgrade.com, ICON the program's .ico (the
# Start menu and the uninstall entry show it), WXS the installer's source as
# the build configured it (zq-upgrade.wxs.in). packaging/windows/windows.cmake
# runs it; tests/win/installer_test.sh makes an older version with it.
#
# wixl has no element for the environment, so the install folder's place on
# the system's PATH is added to its package afterwards with msibuild (the
# same msitools): one row of the Environment table ("=-*Path": set, removed
# again with the program, the system's variable; "[INSTALLDIR];[~]": put
# before what is there, where it shadows nothing, as the folder holds only the
# two programs named zq-upgrade; put after it, Wine's installer leaves the
# separator behind on removal, and an empty entry ends the command prompt's
# search) and the two standard actions that write and remove it.
set -euo pipefail
if (($# != 5)); then
  echo "usage: $0 OUT.msi VERSION BIN-DIR ICON WXS" >&2
  exit 64
fi
out=$(realpath -m "$1") version=$2 bin=$(realpath "$3") icon=$(realpath "$4") wxs=$(realpath "$5")
mkdir -p "$(dirname "$out")"
rm -f "$out"
# wixl finds a file only by a path relative to the folder it runs in: the
# inputs are linked into one of their own.
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
ln -s "$bin" "$stage/bin"
ln -s "$icon" "$stage/zq-upgrade.ico"
(cd "$stage" && wixl --arch x64 -D ProgramVersion="$version" -D BinDir=bin -D Icon=zq-upgrade.ico -o "$out" "$wxs")
msibuild "$out" \
  -q 'CREATE TABLE `Environment` (`Environment` CHAR(72) NOT NULL, `Name` CHAR(255) NOT NULL LOCALIZABLE,
      `Value` CHAR(255) LOCALIZABLE, `Component_` CHAR(72) NOT NULL PRIMARY KEY `Environment`)' \
  -q "INSERT INTO \`Environment\` (\`Environment\`, \`Name\`, \`Value\`, \`Component_\`)
      VALUES ('ProgramFolderOnPath', '=-*Path', '[INSTALLDIR];[~]', 'WizardCommand')" \
  -q "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Sequence\`) VALUES ('RemoveEnvironmentStrings', 3300)" \
  -q "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Sequence\`) VALUES ('WriteEnvironmentStrings', 5200)"
