#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Checks the layer rule of docs/OVERVIEW.md against the code.

The rule is the ```layers block of docs/OVERVIEW.md: one line "folder -> folders" per folder,
naming what the folder's files may include and its targets may link besides the folder itself.
Every `#include "folder/..."` of a source file, and every vl_ target a CMakeLists.txt links,
must stand on its own folder or one its line names; the tests of a folder (tests/<folder>/) may
use what the folder may, and tests/ itself. Prints each crossing and exits 1 when there is one.

Usage: check-layers.py [ROOT]   (ROOT defaults to the repository holding this script)
"""

import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([A-Za-z0-9_]+)/[^"]*"')
QT_INCLUDE = re.compile(r"^\s*#\s*include\s+<Q")
ADD_LIBRARY = re.compile(r"\badd_library\(\s*(vl_\w+)")
LINK = re.compile(r"\btarget_link_libraries\(\s*(\w+)([^)]*)\)", re.S)
SOURCES = (".h", ".cpp")


def read_rule(overview):
    """The folders and what each may stand on, from the ```layers block."""
    rule, inside = {}, False
    for number, line in enumerate(overview.read_text().splitlines(), 1):
        if line.strip() == "```layers":
            inside = True
        elif inside and line.strip() == "```":
            break
        elif inside and line.strip():
            folder, arrow, below = line.partition("->")
            if not arrow:
                sys.exit(f"{overview}:{number}: not a rule line: {line}")
            rule[folder.strip()] = {name.strip() for name in below.split(",") if name.strip()}
    if not rule:
        sys.exit(f"{overview}: no ```layers block")
    for folder, below in rule.items():
        unknown = below - rule.keys()
        if unknown:
            sys.exit(f"{overview}: {folder} stands on unknown folders {sorted(unknown)}")
    return rule


def check_includes(root, rule):
    crossings = []
    folders = [(folder, folder, rule[folder]) for folder in rule]
    folders += [(f"tests/{folder}", folder, rule[folder] | {"tests"}) for folder in rule]
    for path_name, folder, allowed in folders:
        directory = root / path_name
        if not directory.is_dir():
            continue
        for path in sorted(directory.rglob("*")):
            if path.suffix not in SOURCES:
                continue
            lines = path.read_text(errors="replace").splitlines()
            for number, line in enumerate(lines, 1):
                where = f"{path.relative_to(root)}:{number}"
                match = INCLUDE.match(line)
                if match and match.group(1) not in allowed | {folder}:
                    crossings.append(f"{where}: {folder}/ may not include {match.group(1)}/: "
                                     f"{line.strip()}")
                if folder == "imaging" and QT_INCLUDE.match(line):
                    crossings.append(f"{where}: imaging/ is free of Qt: {line.strip()}")
    return crossings


def check_links(root, rule):
    lists = [(folder, root / folder / "CMakeLists.txt") for folder in rule]
    lists = [(folder, path, path.read_text()) for folder, path in lists if path.is_file()]
    home = {}
    for folder, _, text in lists:
        for target in ADD_LIBRARY.findall(text):
            home[target] = folder
    crossings = []
    for folder, path, text in lists:
        for match in LINK.finditer(text):
            for used in re.findall(r"\bvl_\w+", match.group(2)):
                below = home.get(used)
                if below is None:
                    crossings.append(f"{path.relative_to(root)}: {match.group(1)} links {used}, "
                                     "which no folder of the rule makes")
                elif below != folder and below not in rule[folder]:
                    crossings.append(f"{path.relative_to(root)}: {match.group(1)} ({folder}/) may "
                                     f"not link {used} ({below}/)")
    return crossings


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parents[1])
    rule = read_rule(root / "docs" / "OVERVIEW.md")
    crossings = check_includes(root, rule) + check_links(root, rule)
    for crossing in crossings:
        print(crossing)
    if crossings:
        print(f"{len(crossings)} crossing(s) of the layer rule in docs/OVERVIEW.md")
        return 1
    print("layer rule: no crossings")
    return 0


if __name__ == "__main__":
    sys.exit(main())
