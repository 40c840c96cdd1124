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
  - exports exactly the names the loaders look up, never @N-decorated;
  - for programs, an embedded manifest with the execution level and common
    controls the row names;
  - the folder of shipped programs holds no DLL that is not shipped.

  check_binaries.py BUILD32            check (the CTest test)
  check_binaries.py BUILD32 --write-imports
                                       rewrite imports/*.txt from the build,
                                       after adding or removing a system call;
                                       the diff is what review looks at
"""

import argparse
import difflib
import pathlib
import sys
import tomllib
import xml.etree.ElementTree as ET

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


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build32", type=pathlib.Path, help="the 32-bit build tree")
    parser.add_argument("--write-imports", action="store_true")
    args = parser.parse_args()

    table = tomllib.loads((HERE / "deliverables.toml").read_text())
    bin_dir = args.build32 / "bin"
    failed = False
    shipped_dlls = set()
    for row in table["binary"]:
        problems = []
        if row.get("role") == "shipped" and row["kind"] == "module":
            shipped_dlls.add(row["file"].lower())
        if row.get("role") != "shipped" and "/" not in row["file"]:
            problems.append("a test or stand-in file sits in the folder of shipped programs")
        check_row(row, bin_dir, args.write_imports, problems)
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
