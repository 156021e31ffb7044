#!/usr/bin/env python3
"""Checks that each folder under app/ uses only the folders below it.

    scripts/check-layers.py [app-dir]

Reads every C++ `#include "app/..."`, every QML `import Vesh.<Module>` (in .qml
files and in QML held in C++ strings), every `Q_IMPORT_QML_PLUGIN` and every
library named in a CMakeLists.txt. Prints each use of a folder beside or above
the one using it, and exits 1 when there is one.
"""

import pathlib
import re
import sys

PAGES = ["dashboard/usage", "dashboard/settings", "dashboard/voice", "dashboard/workspace"]
BELOW_VIEWS = {"platform", "model", "kit"}

# What each folder may use besides itself. "" is app/ itself: main.cpp and the
# headers generated there (config.h, install_layout.h), which any folder reads.
ALLOWED = {
    "platform": set(),
    "model": {"platform"},
    "kit": {"platform", "model"},
    "notch": BELOW_VIEWS,
    "updates": BELOW_VIEWS,
    **{page: BELOW_VIEWS for page in PAGES},
    "dashboard": BELOW_VIEWS | set(PAGES),
    "shell": BELOW_VIEWS | {"notch", "updates", "dashboard"} | set(PAGES),
    "": BELOW_VIEWS | {"notch", "updates", "dashboard", "shell"} | set(PAGES),
}
FOLDERS = sorted((f for f in ALLOWED if f), key=len, reverse=True)

MODULES = {
    "Model": "model", "Kit": "kit", "Notch": "notch", "Updates": "updates", "Dashboard": "dashboard",
    "Usage": "dashboard/usage", "Settings": "dashboard/settings", "Voice": "dashboard/voice",
    "Workspace": "dashboard/workspace",
}
LIBRARIES = {
    "vesh_platform": "platform", "vesh_model": "model", "vesh_kit": "kit", "vesh_kit_gallery": "kit",
    "vesh_notch": "notch", "vesh_updates": "updates", "vesh_dashboard": "dashboard",
    "vesh_usage": "dashboard/usage", "vesh_settings": "dashboard/settings", "vesh_voice": "dashboard/voice",
    "vesh_workspace": "dashboard/workspace", "vesh_shell": "shell",
}

INCLUDE = re.compile(r'#\s*include\s+"app/([^"]+)"')
IMPORT = re.compile(r"^\s*import\s+Vesh\.(\w+)", re.MULTILINE)
PLUGIN = re.compile(r"Q_IMPORT_QML_PLUGIN\(\s*Vesh_(\w+)Plugin\s*\)")
LIBRARY = re.compile(r"\bvesh_[a-z_]+\b")


def folder_of(path: str) -> str:
    """The folder a path under app/ belongs to ("" for app/ itself)."""
    for folder in FOLDERS:
        if path == folder or path.startswith(folder + "/"):
            return folder
    return ""


def uses(file: pathlib.Path, relative: str):
    text = file.read_text(encoding="utf-8", errors="replace")
    if file.name == "CMakeLists.txt":
        for line in text.splitlines():
            for name in LIBRARY.findall(line.split("#", 1)[0]):
                library = name.removesuffix("plugin")
                if library in LIBRARIES:
                    yield LIBRARIES[library], name
        return
    for path in INCLUDE.findall(text):
        if "/" in path:
            yield folder_of(path), f'#include "app/{path}"'
    for module in IMPORT.findall(text):
        if module in MODULES:
            yield MODULES[module], f"import Vesh.{module}"
    for module in PLUGIN.findall(text):
        if module in MODULES:
            yield MODULES[module], f"Q_IMPORT_QML_PLUGIN(Vesh_{module}Plugin)"


def main() -> int:
    app = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parent.parent / "app")
    wrong = 0
    checked = 0
    for file in sorted(app.rglob("*")):
        if not file.is_file() or not (file.suffix in {".cpp", ".h", ".qml"} or file.name == "CMakeLists.txt"):
            continue
        relative = file.relative_to(app).as_posix()
        user = folder_of(relative)
        checked += 1
        for used, what in uses(file, relative):
            if used != user and used not in ALLOWED[user]:
                print(f"app/{relative}: {what} uses app/{used}/ from app/{user or '.'}/")
                wrong += 1
    print(f"{checked} files checked, {wrong} uses beside or above")
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
