#!/usr/bin/python3
"""Checks the 32-bit build's programs and modules without running them.

The tests run the 64-bit build under Wine; the 32-bit build is what ships and
nothing else ever looks at it. This reads each file listed in deliverables.toml
with pefile and fails when one breaks what a Windows loader, the core's module
loader or an administrator relies on:

  - a PE32 image for i386 with the subsystem the row names, DYNAMIC_BASE,
    NX_COMPAT and a relocation table (without one, DYNAMIC_BASE is void);
  - imports only from the row's DLLs (never a libgcc, libstdc++ or winpthread
    DLL), and exactly the function names of the committed list in imports/;
  - no import of msvcrt's 32-bit time functions, whoever calls them (our code,
    a library built from source or a prebuilt one): past January 2038 they
    fail or wrap, so a date check or a file time goes wrong;
  - exports exactly the names the loaders look up, never @N-decorated;
  - for programs, an embedded manifest with the execution level and common
    controls the row names;
  - the folder of shipped programs holds no DLL that is not shipped;
  - the ship folder (ship/) holds exactly the shipped rows and the [ship]
    data files, each program and module stripped of symbols and debug
    information and linked (.gnu_debuglink, with its checksum) to its debug
    file in ship-debug/. Shipped rows are read from ship/, test rows from bin/.

  check_binaries.py BUILD32            check (the CTest test)
  check_binaries.py BUILD32 --write-imports
                                       rewrite imports/*.txt from the build,
                                       after adding or removing a system call;
                                       the diff is what review looks at
"""

import argparse
import difflib
import pathlib
import struct
import sys
import tomllib
import xml.etree.ElementTree as ET
import zlib

import pefile

HERE = pathlib.Path(__file__).resolve().parent
SOURCE_ROOT = HERE.parents[2]

SUBSYSTEMS = {"gui": pefile.SUBSYSTEM_TYPE["IMAGE_SUBSYSTEM_WINDOWS_GUI"],
              "console": pefile.SUBSYSTEM_TYPE["IMAGE_SUBSYSTEM_WINDOWS_CUI"]}
DYNAMIC_BASE = pefile.DLL_CHARACTERISTICS["IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE"]
NX_COMPAT = pefile.DLL_CHARACTERISTICS["IMAGE_DLLCHARACTERISTICS_NX_COMPAT"]
RELOCS_STRIPPED = pefile.IMAGE_CHARACTERISTICS["IMAGE_FILE_RELOCS_STRIPPED"]
IMAGE_FILE_DLL = pefile.IMAGE_CHARACTERISTICS["IMAGE_FILE_DLL"]
RT_MANIFEST = pefile.RESOURCE_TYPE["RT_MANIFEST"]
# A program's manifest is resource 1, a DLL's (isolation-aware) resource 2.
PROGRAM_MANIFEST_ID = 1
# Runtime DLLs a fully static link must never need on the administrator's machine.
FORBIDDEN_DLL_PREFIXES = ("libgcc", "libstdc++", "libwinpthread")
COMMON_CONTROLS = "Microsoft.Windows.Common-Controls"
EXECUTION_LEVELS = ("asInvoker", "highestAvailable", "requireAdministrator")
# msvcrt's functions that take or give a 32-bit time_t (directly or inside a
# struct: stat, find data, timeb, utimbuf). A 32-bit image must call their
# 64-bit forms (_time64, _gmtime64, _fstat64, ...) instead; mingw-w64 does
# so for code compiled with __MINGW_USE_VC2005_COMPAT. The committed import
# lists cannot allow them: this check holds whatever a list says.
THIRTY_TWO_BIT_TIME = frozenset("""
    time _time32 difftime _difftime32 mktime _mktime32 _mkgmtime _mkgmtime32
    gmtime _gmtime32 _gmtime32_s localtime _localtime32 _localtime32_s
    ctime _ctime32 _ctime32_s _wctime _wctime32 _wctime32_s
    _ftime _ftime32 _ftime32_s _utime _utime32 _futime _futime32 _wutime _wutime32
    _stat _stat32 _fstat _fstat32 _wstat _wstat32
    _stati64 _fstati64 _wstati64 _stat32i64 _fstat32i64 _wstat32i64
    _findfirst _findfirst32 _findnext _findnext32 _wfindfirst _wfindfirst32 _wfindnext _wfindnext32
    _findfirsti64 _findnexti64 _wfindfirsti64 _wfindnexti64
    _findfirst32i64 _findnext32i64 _wfindfirst32i64 _wfindnext32i64
""".split())


def imports_list_path(row):
    return HERE / "imports" / (row["file"].replace("/", "--") + ".txt")


def expected_exports(row):
    if "exports_def" in row:
        names = []
        in_exports = False
        for line in (SOURCE_ROOT / row["exports_def"]).read_text().splitlines():
            line = line.split(";", 1)[0].strip()
            if not line:
                continue
            if line.upper() == "EXPORTS":
                in_exports = True
                continue
            if in_exports:
                # "name", "name = internal", "name @ordinal": the name is the first word.
                names.append(line.split()[0].split("=")[0])
        return set(names) | set(row.get("exports", []))
    return set(row.get("exports", []))


def import_names(pe):
    names = []
    for entry in getattr(pe, "DIRECTORY_ENTRY_IMPORT", []):
        dll = entry.dll.decode("ascii").lower()
        for imp in entry.imports:
            names.append(f"{dll} {imp.name.decode('ascii') if imp.name else '#%d' % imp.ordinal}")
    for entry in getattr(pe, "DIRECTORY_ENTRY_DELAY_IMPORT", []):
        dll = entry.dll.decode("ascii").lower()
        for imp in entry.imports:
            names.append(f"{dll} {imp.name.decode('ascii') if imp.name else '#%d' % imp.ordinal} (delayed)")
    return sorted(set(names))


def manifest_text(pe):
    if not hasattr(pe, "DIRECTORY_ENTRY_RESOURCE"):
        return None
    for rtype in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        if rtype.id != RT_MANIFEST:
            continue
        for rid in rtype.directory.entries:
            if rid.id != PROGRAM_MANIFEST_ID:
                continue
            for lang in rid.directory.entries:
                data = lang.data.struct
                return pe.get_data(data.OffsetToData, data.Size)
    return None


def local(tag):
    return tag.rsplit("}", 1)[-1]


def check_manifest(pe, want, problems):
    raw = manifest_text(pe)
    if raw is None:
        problems.append("no program manifest (resource type 24, id 1): Windows applies "
                        "legacy virtualisation and the old common controls")
        return
    try:
        root = ET.fromstring(raw)
    except ET.ParseError as error:
        problems.append(f"manifest is not well-formed XML: {error}")
        return
    levels = [e for e in root.iter() if local(e.tag) == "requestedExecutionLevel"]
    if len(levels) != 1:
        problems.append(f"manifest names {len(levels)} execution levels, wants exactly one")
    else:
        level = levels[0].get("level")
        if level != want["level"]:
            problems.append(f"manifest execution level is {level!r}, wants {want['level']!r}")
        if levels[0].get("uiAccess", "false") != "false":
            problems.append("manifest asks for uiAccess")
    cc = [e for e in root.iter() if local(e.tag) == "assemblyIdentity"
          and e.get("name") == COMMON_CONTROLS]
    has_cc6 = any(e.get("version", "").startswith("6.") for e in cc)
    if want.get("common_controls", False) and not has_cc6:
        problems.append("manifest does not depend on common controls 6")
    if not want.get("common_controls", False) and cc:
        problems.append("manifest depends on common controls in a program that shows no windows")


def check_row(row, bin_dir, write_imports, problems):
    path = bin_dir / row["file"]
    if not path.is_file():
        problems.append("missing from the build")
        return
    pe = pefile.PE(str(path), fast_load=False)

    if pe.FILE_HEADER.Machine != pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_I386"]:
        problems.append(f"machine is {pe.FILE_HEADER.Machine:#x}, wants i386 (0x14c)")
    if pe.OPTIONAL_HEADER.Magic != pefile.OPTIONAL_HEADER_MAGIC_PE:
        problems.append("not a PE32 image")
    is_dll = bool(pe.FILE_HEADER.Characteristics & IMAGE_FILE_DLL)
    if is_dll != (row["kind"] == "module"):
        problems.append(f"is {'a DLL' if is_dll else 'a program'}, the table says {row['kind']}")
    if row["kind"] == "program" and pe.OPTIONAL_HEADER.Subsystem != SUBSYSTEMS[row["subsystem"]]:
        problems.append(f"subsystem is {pe.OPTIONAL_HEADER.Subsystem}, wants {row['subsystem']}")
    flags = pe.OPTIONAL_HEADER.DllCharacteristics
    if not flags & DYNAMIC_BASE:
        problems.append("not built with DYNAMIC_BASE (ASLR)")
    if not flags & NX_COMPAT:
        problems.append("not built with NX_COMPAT (DEP)")
    relocs = pe.OPTIONAL_HEADER.DATA_DIRECTORY[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_BASERELOC"]]
    if pe.FILE_HEADER.Characteristics & RELOCS_STRIPPED or relocs.Size == 0:
        problems.append("has no relocation table, so it cannot move")
    if "stack_reserve_min" in row and pe.OPTIONAL_HEADER.SizeOfStackReserve < row["stack_reserve_min"]:
        problems.append(f"reserves {pe.OPTIONAL_HEADER.SizeOfStackReserve} bytes of stack per thread, "
                        f"wants at least {row['stack_reserve_min']}")

    # Imports.
    allowed = {d.lower() for d in row["import_dlls"]}
    names = import_names(pe)
    dlls = sorted({n.split(" ", 1)[0] for n in names})
    for dll in dlls:
        if dll.startswith(FORBIDDEN_DLL_PREFIXES):
            problems.append(f"needs the runtime DLL {dll}: the link is not fully static")
        elif dll not in allowed:
            problems.append(f"imports from {dll}, which is not in its allow-list")
    for name in names:
        dll, function = name.split(" ")[:2]
        if dll == "msvcrt.dll" and function in THIRTY_TWO_BIT_TIME:
            problems.append(f"imports msvcrt's 32-bit time function {function}, which fails or wraps "
                            "after January 2038 (compile its caller with __MINGW_USE_VC2005_COMPAT, "
                            "or keep the library that calls it out)")
    listed = imports_list_path(row)
    if write_imports:
        listed.write_text("".join(n + "\n" for n in names))
    elif not listed.is_file():
        problems.append(f"no committed import list {listed.relative_to(SOURCE_ROOT)} "
                        "(write it with --write-imports and review it)")
    else:
        committed = listed.read_text().splitlines()
        if committed != names:
            diff = difflib.unified_diff(committed, names, "committed", "built", lineterm="", n=0)
            problems.append("imported functions differ from " + str(listed.relative_to(SOURCE_ROOT)) +
                            " (check that each new call exists on the oldest Windows the system "
                            "targets, then rewrite the list with --write-imports):\n      " +
                            "\n      ".join(d for d in diff if not d.startswith("@@")))

    # Exports.
    export_dir = getattr(pe, "DIRECTORY_ENTRY_EXPORT", None)
    symbols = export_dir.symbols if export_dir else []
    actual = set()
    for sym in symbols:
        if sym.name is None:
            problems.append(f"exports ordinal {sym.ordinal} without a name")
            continue
        name = sym.name.decode("ascii")
        if "@" in name:
            problems.append(f"exports the decorated name {name} (built without its .def or --kill-at)")
        actual.add(name)
    want = expected_exports(row)
    for name in sorted(want - actual):
        problems.append(f"does not export {name}")
    for name in sorted(actual - want):
        problems.append(f"exports {name}, which no loader looks up")

    if row["kind"] == "program":
        if "manifest" in row:
            check_manifest(pe, row["manifest"], problems)
        elif row.get("role") == "shipped":
            problems.append("the table names no manifest for a shipped program")


def section_name(pe, section):
    """A section's name; one longer than 8 characters is "/offset" into the
    COFF string table, which follows the (possibly empty) symbol table."""
    name = section.Name.rstrip(b"\0")
    if name.startswith(b"/") and name[1:].isdigit() and pe.FILE_HEADER.PointerToSymbolTable:
        table = pe.FILE_HEADER.PointerToSymbolTable + 18 * pe.FILE_HEADER.NumberOfSymbols
        start = table + int(name[1:])
        name = pe.__data__[start:pe.__data__.find(b"\0", start)]
    return name.decode("ascii", "replace")


def debuglink(pe):
    """The (file name, CRC-32) a .gnu_debuglink section records, or None."""
    for section in pe.sections:
        if section_name(pe, section) == ".gnu_debuglink":
            data = section.get_data()
            name = data.split(b"\0", 1)[0]
            at = (len(name) + 1 + 3) & ~3
            return name.decode("ascii", "replace"), struct.unpack_from("<I", data, at)[0]
    return None


def check_stripped(row, ship_dir, debug_dir, problems):
    """A shipped file carries no symbols or debug information, only the link
    to its debug file, whose checksum must match."""
    path = ship_dir / row["file"]
    if not path.is_file():
        return
    pe = pefile.PE(str(path), fast_load=True)
    # (A stripped image keeps the string table alone when a section name is
    # longer than 8 characters: .eh_frame, .gnu_debuglink.)
    if pe.FILE_HEADER.NumberOfSymbols:
        problems.append(f"carries a symbol table of {pe.FILE_HEADER.NumberOfSymbols} symbols (not stripped)")
    names = [section_name(pe, section) for section in pe.sections]
    debug_sections = [n for n in names if n.startswith((".debug", "/", ".stab"))]
    if debug_sections:
        problems.append(f"carries debug sections {', '.join(debug_sections)} (not stripped)")
    link = debuglink(pe)
    debug = debug_dir / (pathlib.PurePosixPath(row["file"]).name + ".debug")
    if link is None:
        problems.append("has no .gnu_debuglink to its debug file")
    elif link[0] != debug.name:
        problems.append(f"links the debug file {link[0]}, wants {debug.name}")
    elif not debug.is_file():
        problems.append(f"its debug file {debug} is missing")
    elif zlib.crc32(debug.read_bytes()) != link[1]:
        problems.append(f"its debug file {debug.name} is not the one it was stripped with (checksum differs)")


def check_ship_folder(table, bin_dir, ship_dir):
    """The ship folder holds exactly the shipped set: no test program, no
    stale file, nothing missing; data files as built."""
    problems = []
    binaries = {row["file"] for row in table["binary"] if row.get("role") == "shipped"}
    data = set(table["ship"]["data"])
    present = {p.relative_to(ship_dir).as_posix() for p in ship_dir.rglob("*") if p.is_file()}
    for name in sorted(present - binaries - data):
        problems.append(f"{name}: in the ship folder, but it does not ship")
    for name in sorted((binaries | data) - present):
        problems.append(f"{name}: ships, but the ship folder lacks it")
    for name in sorted(data & present):
        if (ship_dir / name).read_bytes() != (bin_dir / name).read_bytes():
            problems.append(f"{name}: differs from the built file in bin/")
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build32", type=pathlib.Path, help="the 32-bit build tree")
    parser.add_argument("--write-imports", action="store_true")
    args = parser.parse_args()

    table = tomllib.loads((HERE / "deliverables.toml").read_text())
    bin_dir = args.build32 / "bin"
    ship_dir = args.build32 / "ship"
    debug_dir = args.build32 / "ship-debug"
    failed = False
    if not ship_dir.is_dir():
        print(f"FAIL {ship_dir}: the build made no ship folder")
        failed = True
    else:
        for p in check_ship_folder(table, bin_dir, ship_dir):
            print(f"FAIL ship/{p}")
            failed = True
    shipped_dlls = set()
    for row in table["binary"]:
        problems = []
        if row.get("role") == "shipped" and row["kind"] == "module":
            shipped_dlls.add(row["file"].lower())
        if row.get("role") != "shipped" and "/" not in row["file"]:
            problems.append("a test or stand-in file sits in the folder of shipped programs")
        shipped = row.get("role") == "shipped"
        check_row(row, ship_dir if shipped else bin_dir, args.write_imports, problems)
        if shipped:
            check_stripped(row, ship_dir, debug_dir, problems)
        for p in problems:
            print(f"FAIL {row['file']}: {p}")
        if not problems:
            print(f"ok   {row['file']}")
        failed |= bool(problems)

    # The core loads QN_*.DLL and daemons from its own folder: any DLL there
    # that does not ship is one an installation would not have.
    for dll in sorted(p for p in bin_dir.iterdir() if p.suffix.lower() == ".dll"):
        if dll.name.lower() not in shipped_dlls:
            print(f"FAIL {dll.name}: a DLL that does not ship lies in the folder of shipped programs")
            failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
