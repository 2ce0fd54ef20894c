#!/usr/bin/env python3
"""Checks the Windows programs as Windows and Explorer see them, reading the
PE files with nothing but the standard library (not the build's own code):

- zq-upgrade.exe is a GUI-subsystem program, zq-upgrade.com a console one;
- both import DLLs of Windows only (the runtimes are linked in);
- both carry version information: file and product version the program's,
  company, product and description as given, the original file name their
  own, and the firmware package's version in the comments;
- both carry the manifest: common controls 6, per-monitor DPI awareness,
  the supported Windows versions, no elevation;
- both carry icon 128 at 16, 24, 32, 48 and 256 pixels.

Usage: pe_check.py BIN-DIR PROGRAM-VERSION PACKAGE-VERSION COMPANY PRODUCT DESCRIPTION
Prints one line per program; exit status 1 with a line per fault.
"""
import re
import struct
import sys

SYSTEM_DLLS = re.compile(
    r"^(KERNEL32|USER32|GDI32|COMCTL32|COMDLG32|ADVAPI32|SHELL32|OLE32|OLEAUT32|SETUPAPI|SHLWAPI|WINMM|"
    r"msvcrt|api-ms-win-.*)\.dll$",
    re.IGNORECASE,
)
SUBSYSTEM_GUI, SUBSYSTEM_CONSOLE = 2, 3
RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24
WINDOWS_10_ID = "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"


class PeFile:
    def __init__(self, path):
        with open(path, "rb") as f:
            self.data = f.read()
        d = self.data
        if d[:2] != b"MZ":
            raise ValueError("no MZ header")
        pe = struct.unpack_from("<I", d, 0x3C)[0]
        if d[pe : pe + 4] != b"PE\0\0":
            raise ValueError("no PE signature")
        sections, optional_size = struct.unpack_from("<2xH12xH", d, pe + 4)
        optional = pe + 24
        magic = struct.unpack_from("<H", d, optional)[0]
        if magic != 0x20B:
            raise ValueError("not a 64-bit (PE32+) program")
        self.subsystem = struct.unpack_from("<H", d, optional + 68)[0]
        directories = optional + 112
        self.imports_rva = struct.unpack_from("<I", d, directories + 8)[0]
        self.resources_rva = struct.unpack_from("<I", d, directories + 16)[0]
        self.sections = []
        table = optional + optional_size
        for i in range(sections):
            virtual_size, rva, raw_size, raw = struct.unpack_from("<8xIIII", d, table + 40 * i)
            self.sections.append((rva, max(virtual_size, raw_size), raw))

    def offset(self, rva):
        for start, size, raw in self.sections:
            if start <= rva < start + size:
                return raw + rva - start
        raise ValueError("address %x is in no section" % rva)

    def text(self, rva):
        at = self.offset(rva)
        return self.data[at : self.data.index(b"\0", at)].decode("ascii")

    def imports(self):
        names, at = [], self.offset(self.imports_rva)
        while True:
            name_rva = struct.unpack_from("<12xI", self.data, at)[0]
            if name_rva == 0:
                return names
            names.append(self.text(name_rva))
            at += 20

    def resources(self):
        """{(type, id): bytes} of the first language of each resource."""
        base = self.offset(self.resources_rva)
        d = self.data

        def entries(at):
            named, numbered = struct.unpack_from("<12xHH", d, at)
            for i in range(named + numbered):
                name, target = struct.unpack_from("<II", d, at + 16 + 8 * i)
                yield (None if name & 0x80000000 else name), target

        found = {}
        for type_id, type_target in entries(base):
            for res_id, res_target in entries(base + (type_target & 0x7FFFFFFF)):
                for _, leaf in entries(base + (res_target & 0x7FFFFFFF)):
                    rva, size = struct.unpack_from("<II", d, base + leaf)
                    at = self.offset(rva)
                    found.setdefault((type_id, res_id), d[at : at + size])
                    break
        return found


def version_info(block):
    """The fixed file info and the strings of a VS_VERSIONINFO block."""

    def node(at):
        length, value_length, kind = struct.unpack_from("<HHH", block, at)
        key_end = at + 6
        while block[key_end : key_end + 2] != b"\0\0":
            key_end += 2
        key = block[at + 6 : key_end].decode("utf-16-le")
        value_at = (key_end + 2 + 3) & ~3
        value_bytes = value_length * (2 if kind == 1 else 1)
        children_at = (value_at + value_bytes + 3) & ~3
        return key, length, value_at, value_length, kind, children_at

    key, length, value_at, value_length, _, child = node(0)
    if key != "VS_VERSION_INFO" or value_length != 52:
        raise ValueError("no VS_VERSION_INFO with a fixed file info")
    fixed = struct.unpack_from("<13I", block, value_at)
    if fixed[0] != 0xFEEF04BD:
        raise ValueError("the fixed file info has no signature")

    def four(ms, ls):
        return "%d.%d.%d.%d" % (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)

    strings = {}

    def walk(at, end):
        while at < end:
            key, length, value_at, value_length, kind, children = node(at)
            if length == 0:
                break
            if kind == 1 and value_length:
                strings[key] = block[value_at : value_at + 2 * value_length].decode("utf-16-le").rstrip("\0")
            walk(children, at + length)
            at = (at + length + 3) & ~3

    walk(child, length)
    return four(fixed[2], fixed[3]), four(fixed[4], fixed[5]), strings


def check(path, file_name, subsystem, program_version, package_version, company, product, description):
    faults = []
    pe = PeFile(path)
    if pe.subsystem != subsystem:
        faults.append("subsystem %d, not %d" % (pe.subsystem, subsystem))
    imports = pe.imports()
    foreign = [name for name in imports if not SYSTEM_DLLS.match(name)]
    if foreign:
        faults.append("imports DLLs that are not part of Windows: " + " ".join(foreign))
    resources = pe.resources()

    version = resources.get((RT_VERSION, 1))
    found_version = "none"
    if version is None:
        faults.append("no version information")
    else:
        file_version, product_version, strings = version_info(version)
        found_version = "%s, %s" % (file_version, strings.get("Comments", "no comments"))
        wanted = (program_version.split(".") + ["0", "0", "0"])[:4]
        four = ".".join(wanted)
        expected = {
            "FileVersion": four,
            "ProductVersion": four,
            "CompanyName": company,
            "ProductName": product,
            "FileDescription": description,
            "OriginalFilename": file_name,
            "Comments": "Firmware package " + package_version,
        }
        if file_version != four or product_version != four:
            faults.append("fixed version %s / %s, not %s" % (file_version, product_version, four))
        for key, value in expected.items():
            if strings.get(key) != value:
                faults.append("%s is %r, not %r" % (key, strings.get(key), value))

    manifest = resources.get((RT_MANIFEST, 1), b"").decode("utf-8", "replace")
    for needle in (
        'name="Microsoft.Windows.Common-Controls" version="6.0.0.0"',
        ">PerMonitorV2, PerMonitor</dpiAwareness>",
        ">true/pm</dpiAware>",
        'level="asInvoker"',
        WINDOWS_10_ID,
    ):
        if needle not in re.sub(r"\s+", " ", manifest):
            faults.append("the manifest lacks " + needle)

    group = resources.get((RT_GROUP_ICON, 128))
    sizes = []
    if group:
        count = struct.unpack_from("<4xH", group)[0]
        for i in range(count):
            width, icon_id = struct.unpack_from("<B11xH", group, 6 + 14 * i)
            sizes.append(width or 256)
            if (RT_ICON, icon_id) not in resources:
                faults.append("icon image %d is missing" % icon_id)
    if sorted(sizes) != [16, 24, 32, 48, 256]:
        faults.append("icon 128 has the sizes %s, not 16, 24, 32, 48, 256" % sizes)

    summary = "%s: subsystem %s, %d bytes, imports %s; version %s; icon %s" % (
        file_name,
        {SUBSYSTEM_GUI: "GUI", SUBSYSTEM_CONSOLE: "console"}.get(pe.subsystem, pe.subsystem),
        len(pe.data),
        " ".join(imports),
        found_version,
        "/".join(str(s) for s in sorted(sizes)),
    )
    return summary, faults


def main(argv):
    if len(argv) != 7:
        print(__doc__.strip().splitlines()[-2], file=sys.stderr)
        return 64
    bin_dir, program_version, package_version, company, product, description = argv[1:]
    failed = False
    for file_name, subsystem in (("zq-upgrade.exe", SUBSYSTEM_GUI), ("zq-upgrade.com", SUBSYSTEM_CONSOLE)):
        try:
            summary, faults = check(
                bin_dir + "/" + file_name, file_name, subsystem, program_version, package_version, company, product,
                description,
            )
        except (OSError, ValueError, struct.error) as error:
            summary, faults = file_name, ["cannot be read as a PE file: %s" % error]
        print(summary)
        for fault in faults:
            print("pe_check: %s: %s" % (file_name, fault), file=sys.stderr)
        failed = failed or bool(faults)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
