#!/usr/bin/env python3
"""Checks that each folder under app/ uses only the folders below it.

    scripts/check-layers.py [app-dir]

Reads every C++ include (quoted ones resolved as the compiler does: beside
the including file first, then from the source root; `<app/...>` from the
root), every QML import (`import Vesh.<Module>`, and quoted paths resolved
against the importing file), in .qml files and in QML held anywhere in C++
strings, every `qrc:/Vesh/<Module>/` resource URL, every
`Q_IMPORT_QML_PLUGIN` and every library named in a CMakeLists.txt. Prints
each use of a folder beside or above the one using it, and each file in a
folder the table below does not name; exits 1 when there is one.
"""

import pathlib
import posixpath
import re
import sys

PAGES = ["dashboard/usage", "dashboard/settings", "dashboard/voice", "dashboard/workspace"]
BELOW_VIEWS = {"platform", "model", "kit"}

# What each layer may use besides itself. "" is app/ itself: main.cpp and the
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
# Folders that are part of a layer (its tools, its images). Every folder
# under app/ is named here or above: a new one is placed on purpose.
PARTS = {
    "kit/gallery": "kit",
    "kit/marks": "kit",
    "notch/notch_screens": "notch",
    "notch/notch_header_screens": "notch",
    "notch/session_screens": "notch",
    "notch/tabs_screens": "notch",
    "updates/screens": "updates",
    "dashboard/dashboard_settings_screens": "dashboard",
    "dashboard/dashboard_usage_screens": "dashboard",
}
LAYER_OF = {**{folder: folder for folder in ALLOWED}, **PARTS}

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
CHECKED = {".cpp", ".h", ".qml", ".js"}

INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*(?:"([^"\n]+)"|<([^>\n]+)>)', re.MULTILINE)
# QML imports anywhere in a text, so also after "\n" inside a C++ string.
MODULE_IMPORT = re.compile(r"(?<![\w.])\.?import\s+Vesh\.(\w+)")
PATH_IMPORT = re.compile(r"""(?<![\w.])\.?import\s+(?:"([^"\n]+)"|'([^'\n]+)')""")
RESOURCE = re.compile(r"(?<![\w])(?:qrc)?:/+Vesh/(\w+)")
PLUGIN = re.compile(r"Q_IMPORT_QML_PLUGIN\(\s*Vesh_(\w+)Plugin\s*\)")
LIBRARY = re.compile(r"\bvesh_[a-z_]+\b")
RAW_STRING = re.compile(r'(?:u8|u|U|L)?R"([^()\\ \t\n]{0,16})\(')
CHAR_LITERAL = re.compile(r"'(?:\\[^\n]|[^'\\\n]){1,8}'")
ESCAPES = {"n": "\n", "t": "\t", "r": "\r", '"': '"', "'": "'", "\\": "\\"}


def split_source(text: str, cpp: bool):
    """The text with comments blanked, and the contents of its string
    literals (escapes undone, adjacent C++ literals joined)."""
    code, strings = [], []
    i, n = 0, len(text)
    joinable = False  # only blanks since the last C++ literal ended

    def literal(body: str):
        if cpp and joinable and strings:
            strings[-1] += body
        else:
            strings.append(body)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            end = text.find("\n", i)
            i = n if end < 0 else end
            continue
        if text.startswith("/*", i):
            end = text.find("*/", i + 2)
            stop = n if end < 0 else end + 2
            code.append("".join(ch if ch == "\n" else " " for ch in text[i:stop]))
            i = stop
            continue
        raw = RAW_STRING.match(text, i) if cpp and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")) else None
        if raw:
            close = ")" + raw.group(1) + '"'
            end = text.find(close, raw.end())
            stop = n if end < 0 else end + len(close)
            code.append(text[i:stop])
            literal(text[raw.end():end if end >= 0 else n])
            i, joinable = stop, True
            continue
        if cpp and c == "'":
            char = CHAR_LITERAL.match(text, i)
            if char:
                code.append(char.group(0))
                i, joinable = char.end(), False
                continue
        if c == '"' or (not cpp and c in "'`"):
            j, body = i + 1, []
            while j < n and text[j] != c and (text[j] != "\n" or c == "`"):
                if text[j] == "\\" and j + 1 < n:
                    body.append(ESCAPES.get(text[j + 1], text[j + 1]))
                    j += 2
                    continue
                body.append(text[j])
                j += 1
            code.append(text[i:j + 1])
            literal("".join(body))
            i, joinable = j + 1, cpp
            continue
        if not c.isspace():
            joinable = False
        code.append(c)
        i += 1
    return "".join(code), strings


def layer_of(folder: str):
    """The layer a folder under app/ belongs to ("" for app/ itself); None
    when the table does not name it. A path below a named folder belongs to
    it; app/ itself holds no folder of its own."""
    if not folder:
        return ""
    while folder:
        if folder in LAYER_OF:
            return LAYER_OF[folder]
        folder = posixpath.dirname(folder)
    return None


def resolve(base: str, path: str, is_folder=False):
    """The folder under app/ that `path`, relative to the folder `base`
    under app/, lands in ("" for app/ itself); None outside app/."""
    joined = posixpath.normpath(posixpath.join("app", base, path))
    if joined == "app" and is_folder:
        return ""
    if not joined.startswith("app/"):
        return None
    return joined[len("app/"):] if is_folder else posixpath.dirname(joined[len("app/"):])


def included_folder(app: pathlib.Path, base: str, quoted, angled):
    if angled is not None:
        return posixpath.dirname(posixpath.normpath(angled)[len("app/"):]) if angled.startswith("app/") else None
    # The compiler looks beside the including file first, then from the root.
    beside = resolve(base, quoted)
    if beside is not None and (app / base / quoted).exists():
        return beside
    if posixpath.normpath(quoted).startswith("app/"):
        return posixpath.dirname(posixpath.normpath(quoted)[len("app/"):])
    # Found from the root outside app/ (core/, engine/): no layer of ours.
    if (app.parent / quoted).exists():
        return None
    return beside


def qml_uses(text: str, base: str):
    """Uses in QML text: module and path imports, resource URLs."""
    for module in MODULE_IMPORT.findall(text):
        if module in MODULES:
            yield MODULES[module], f"import Vesh.{module}"
    for double, single in PATH_IMPORT.findall(text):
        path = double or single
        if ":" in path:  # a URL: its resource path is read below
            continue
        # A directory import names a folder; a script import, a file.
        folder = resolve(base, path, is_folder=not path.endswith((".js", ".mjs", ".qml")))
        if folder is not None:
            yield ("folder", folder), f'import "{path}"'
    for module in RESOURCE.findall(text):
        if module in MODULES:
            yield MODULES[module], f"qrc:/Vesh/{module}/"


def uses(app: pathlib.Path, file: pathlib.Path, relative: str):
    text = file.read_text(encoding="utf-8", errors="replace")
    base = posixpath.dirname(relative)
    if file.name == "CMakeLists.txt":
        for line in text.splitlines():
            for name in LIBRARY.findall(line.split("#", 1)[0]):
                library = name.removesuffix("plugin")
                if library in LIBRARIES:
                    yield LIBRARIES[library], name
        return
    if file.suffix in {".qml", ".js"}:
        code, strings = split_source(text, cpp=False)
        yield from qml_uses(code, base)
        imported = {double or single for double, single in PATH_IMPORT.findall(code)}
        for string in strings:
            yield from qml_uses(string, base)  # QML built in a string, quotes escaped
            # A relative URL (a Loader's source, Qt.resolvedUrl) loads from the folder it names.
            if string.startswith("../") and string not in imported:
                folder = resolve(base, string)
                if folder is not None:
                    yield ("folder", folder), f'"{string}"'
        return
    code, strings = split_source(text, cpp=True)
    for quoted, angled in INCLUDE.findall(code):
        folder = included_folder(app, base, quoted or None, angled or None)
        if folder is not None:
            shown = f'#include "{quoted}"' if quoted else f"#include <{angled}>"
            yield ("folder", folder), shown
    for module in PLUGIN.findall(code):
        if module in MODULES:
            yield MODULES[module], f"Q_IMPORT_QML_PLUGIN(Vesh_{module}Plugin)"
    for string in strings:
        yield from qml_uses(string, base)


def main() -> int:
    app = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parent.parent / "app")
    if not app.is_dir():
        print(f"{app}: no such folder", file=sys.stderr)
        return 2
    wrong = 0
    checked = 0
    for file in sorted(app.rglob("*")):
        if not file.is_file():
            continue
        relative = file.relative_to(app).as_posix()
        folder = posixpath.dirname(relative)
        user = LAYER_OF.get(folder)
        if user is None:
            print(f"app/{relative}: in app/{folder}/, a folder the layer table does not name")
            wrong += 1
            continue
        if not (file.suffix in CHECKED or file.name == "CMakeLists.txt"):
            continue
        checked += 1
        for used, what in dict.fromkeys(uses(app, file, relative)):
            if isinstance(used, tuple):  # a folder: files directly in app/ are for all
                target, used = used[1], layer_of(used[1])
                if used is None:
                    print(f"app/{relative}: {what} uses app/{target}/, a folder the layer table does not name")
                    wrong += 1
                    continue
                if used == "":
                    continue
            if used != user and used not in ALLOWED[user]:
                print(f"app/{relative}: {what} uses app/{used}/ from app/{user or '.'}/")
                wrong += 1
    print(f"{checked} files checked, {wrong} uses beside or above")
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
