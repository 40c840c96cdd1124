#!/usr/bin/python3
"""Makes the folder an installation is made from, out of the 32-bit build.

  make_ship_folder.py OBJCOPY BIN-DIR SHIP-DIR DEBUG-DIR

SHIP-DIR gets exactly what deliverables.toml names as shipped: its programs
and modules stripped of symbols and debug information, each with a
.gnu_debuglink naming its debug file, and the data files that ship beside
them, in their folders. DEBUG-DIR gets the debug files (<file>.debug), for a
debugger given the crash of a shipped program. Anything else in either folder
is removed, so a file that stops shipping leaves it. bin/ stays as it is: the
tests run from there.
"""

import pathlib
import shutil
import subprocess
import sys
import tomllib

SOURCE_ROOT = pathlib.Path(__file__).resolve().parents[1]
TABLE = SOURCE_ROOT / "tests" / "shipped" / "binaries" / "deliverables.toml"


def shipped_files(table):
    binaries = [row["file"] for row in table["binary"] if row.get("role") == "shipped"]
    return binaries, list(table["ship"]["data"])


def replace_tree(folder, wanted):
    """Removes from folder every file and empty folder not in wanted."""
    for path in sorted(folder.rglob("*"), reverse=True):
        relative = path.relative_to(folder).as_posix()
        if path.is_file() and relative not in wanted:
            path.unlink()
        elif path.is_dir() and not any(path.iterdir()):
            path.rmdir()


def main():
    objcopy, bin_dir, ship_dir, debug_dir = sys.argv[1], *map(pathlib.Path, sys.argv[2:5])
    binaries, data = shipped_files(tomllib.loads(TABLE.read_text()))
    ship_dir.mkdir(parents=True, exist_ok=True)
    debug_dir.mkdir(parents=True, exist_ok=True)
    for name in binaries:
        built, debug, shipped = bin_dir / name, debug_dir / (name + ".debug"), ship_dir / name
        subprocess.run([objcopy, "--only-keep-debug", built, debug], check=True)
        # The link records the debug file's name and checksum; a debugger looks
        # for it beside the program or in its debug folder.
        subprocess.run([objcopy, "--strip-all", f"--add-gnu-debuglink={debug}", built, shipped], check=True,
                       cwd=debug_dir)
    for name in data:
        target = ship_dir / name
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(bin_dir / name, target)
    replace_tree(ship_dir, set(binaries) | set(data))
    replace_tree(debug_dir, {name + ".debug" for name in binaries})
    return 0


if __name__ == "__main__":
    sys.exit(main())
