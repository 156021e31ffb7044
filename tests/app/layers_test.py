#!/usr/bin/env python3
"""The layer check on small app/ trees: quiet on a clean one, and failing on
one sideways use of each kind planted into it."""

import pathlib
import subprocess
import sys
import tempfile
import unittest

SCRIPT = pathlib.Path(__file__).resolve().parents[2] / "scripts" / "check-layers.py"

# A tree with the allowed uses of each kind, and text that only looks like a use.
CLEAN = {
    "main.cpp": (
        '#include "app/shell/shell.h"\n#include "app/kit/theme.h"\n#include "app/notch/notch.h"\n'
        '#include "core/util/limit.h"\n'
    ),
    # Beside app/, as the engine's folders are: found from the root, no layer of app/'s.
    "../core/util/limit.h": "#pragma once\n",
    "config.h.in": "#define VESH_VERSION \"@VERSION@\"\n",
    "platform/log.cpp": '#include "app/config.h"\n#include "log.h"\n#include "core/hooks/bus.h"\n',
    "platform/log.h": "#pragma once\n",
    "model/model.cpp": '#include "../platform/log.h"\n#include <app/platform/log.h>\n#include <QObject>\n',
    "kit/theme.h": "#pragma once\n",
    "kit/theme.cpp": (
        "// A kit view is never loaded as qrc:/Vesh/Notch/NotchView.qml, nor does\n"
        "/* QML here import Vesh.Dashboard */\n"
        "const int ceiling = 60'000; const char quote = '\"';\n"
        'const char* name = "Kit";\n'
        '#include "app/model/model.h"\n'
    ),
    "kit/Card.qml": (
        "import QtQuick\nimport Vesh.Model\nimport \"marks\"\n"
        "// import Vesh.Notch\nItem { property url icon: \"qrc:/Vesh/Kit/marks/x.svg\" }\n"
    ),
    "kit/marks/x.svg": "<svg/>\n",
    "kit/gallery/gallery.cpp": '#include "app/kit/theme.h"\n',
    "notch/notch.h": "#pragma once\n",
    "notch/NotchView.qml": "import QtQuick\nimport Vesh.Kit\nItem {}\n",
    "notch/notch_controller.cpp": 'QUrl url(QStringLiteral("qrc:/Vesh/Notch/NotchView.qml"));\n',
    "notch/notch_screens/main.cpp": '#include "app/notch/notch.h"\n',
    "dashboard/pages.cpp": (
        'const char* pages[] = {"qrc:/Vesh/Usage/UsagePage.qml", "qrc:/Vesh/Settings/SettingsPage.qml"};\n'
        'QString page(const QString& module) { return "qrc:/Vesh/" + module + "/Page.qml"; }\n'
    ),
    "dashboard/Main.qml": "import QtQuick\nimport Vesh.Kit\nimport Vesh.Usage\nLoader { source: \"OverviewPage.qml\" }\n",
    "dashboard/usage/UsagePage.qml": "import QtQuick\nimport Vesh.Kit\nimport Vesh.Model\nItem {}\n",
    "dashboard/usage/CMakeLists.txt": "target_link_libraries(vesh_usage PUBLIC vesh_kit vesh_model)  # never vesh_notch\n",
    "dashboard/settings/SettingsPage.qml": "import QtQuick\nItem {}\n",
    "dashboard/dashboard_usage_screens/main.cpp": (
        'engine.load(QUrl(QStringLiteral("qrc:/Vesh/Dashboard/Main.qml")));\n'
        'engine.loadData("import QtQuick\\nimport Vesh.Usage\\nItem {}");\n'
    ),
    "updates/updates.cpp": 'QUrl url(u"qrc:/Vesh/Updates/UpdateWindow.qml"_s);\n',
    "shell/shell.h": "#pragma once\n",
    "shell/shell.cpp": (
        '#include "shell.h"\n#include "app/dashboard/pages.h"\n'
        'engine.load(QUrl(QStringLiteral("qrc:/Vesh/Dashboard/Main.qml")));\n'
    ),
    "shell/CMakeLists.txt": "target_link_libraries(vesh_shell PRIVATE vesh_notch vesh_dashboard vesh_usage) # and vesh_kit\n",
}

# One sideways use each: (name, file planted, its text).
PLANTED = [
    ("resource URL in C++", "dashboard/overview.cpp",
     'QQmlComponent c(&engine, QUrl(QStringLiteral("qrc:/Vesh/Notch/NotchView.qml")));\n'),
    ("resource URL split over literals", "updates/window.cpp",
     'QUrl url(QStringLiteral("qrc:/Vesh/" "Notch/NotchView.qml"));\n'),
    ("include relative to the file", "dashboard/header.cpp", '#include "../notch/notch.h"\n'),
    ("include in angle brackets", "updates/check.cpp", "#include <app/notch/notch.h>\n"),
    ("include from the root", "kit/chart.cpp", '#include "app/dashboard/pages.h"\n'),
    ("QML import of a relative folder", "dashboard/Header.qml", 'import QtQuick\nimport "../notch"\nItem {}\n'),
    ("QML import inside a C++ string", "updates/preview.cpp",
     'engine.loadData("import QtQuick\\nimport Vesh.Notch\\nItem {}");\n'),
    ("QML import in a raw string", "dashboard/usage/preview.cpp",
     'const char* qml = R"qml(\nimport QtQuick\nimport Vesh.Notch\nItem {}\n)qml";\n'),
    ("QML import of a quoted folder in a C++ string", "model/view.cpp",
     'engine.loadData("import \\"../kit\\"\\nItem {}");\n'),
    ("Loader source in the kit", "kit/Page.qml",
     'import QtQuick\nLoader { source: "qrc:/Vesh/Dashboard/Main.qml" }\n'),
    ("relative Loader source", "kit/Frame.qml", 'import QtQuick\nLoader { source: "../notch/NotchView.qml" }\n'),
    ("QML module import", "kit/Badge.qml", "import QtQuick\nimport Vesh.Updates\nItem {}\n"),
    ("one page using another", "dashboard/usage/Board.qml", "import QtQuick\nimport Vesh.Settings\nItem {}\n"),
    ("QML built in a QML string", "notch/Tabs.qml",
     'import QtQuick\nItem { Component.onCompleted: Qt.createQmlObject("import \\"../dashboard\\"; Item {}", this) }\n'),
    ("JavaScript import", "notch/logic.js", '.import "../shell/menu.js" as Menu\n'),
    ("library in CMake", "kit/CMakeLists.txt", "target_link_libraries(vesh_kit PRIVATE vesh_model vesh_notch)\n"),
    ("file in a folder the table does not name", "extra/extra.cpp", '#include "app/kit/theme.h"\n'),
    ("file in an unnamed folder below a named one", "dashboard/billing/BillingPage.qml", "import QtQuick\nItem {}\n"),
    ("include of a folder the table does not name", "shell/tray.cpp", '#include "app/extra/extra.h"\n'),
]


def write_tree(root: pathlib.Path, files: dict):
    for relative, text in files.items():
        path = root / relative
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text, encoding="utf-8")


def check(app: pathlib.Path):
    run = subprocess.run([sys.executable, str(SCRIPT), str(app)], capture_output=True, text=True, timeout=120)
    return run.returncode, run.stdout + run.stderr


class LayerCheckTest(unittest.TestCase):
    def test_clean_tree_passes(self):
        with tempfile.TemporaryDirectory() as temp:
            app = pathlib.Path(temp) / "app"
            write_tree(app, CLEAN)
            status, output = check(app)
            self.assertEqual(status, 0, output)
            self.assertIn(" 0 uses beside or above", output)

    def test_each_planted_use_fails(self):
        for name, relative, text in PLANTED:
            with self.subTest(name), tempfile.TemporaryDirectory() as temp:
                app = pathlib.Path(temp) / "app"
                write_tree(app, {**CLEAN, relative: text})
                status, output = check(app)
                self.assertEqual(status, 1, output)
                reported = [line for line in output.splitlines() if line.startswith("app/")]
                self.assertEqual(reported, [line for line in reported if line.startswith(f"app/{relative}: ")], output)
                self.assertEqual(len(reported), 1, output)

    def test_missing_folder_is_an_error(self):
        with tempfile.TemporaryDirectory() as temp:
            status, output = check(pathlib.Path(temp) / "app")
            self.assertEqual(status, 2, output)
            self.assertIn("no such folder", output)


if __name__ == "__main__":
    unittest.main()
