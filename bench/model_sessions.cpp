// A hook event to `sessions` changed in the model: the engine takes the event
// as its socket handler would (inject_payload), the listener posts the new
// list to the main thread and the model publishes it. Eight live sessions.
//   ./bench/model_sessions_bench [events]
// Prints the median and the 95th percentile.
#include "app/model/app_model.h"

#include "engine/engine.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
  QTemporaryDir dir;
  qputenv("HOME", dir.path().toUtf8());
  QCoreApplication app(argc, argv);
  const int events = argc > 1 ? std::max(10, std::atoi(argv[1])) : 5000;

  vesh::app::Preferences preferences(
      std::make_unique<QSettings>(dir.filePath(QStringLiteral("bench.conf")), QSettings::IniFormat));
  vesh::app::AppModel model(preferences, false);
  int changes = 0;
  QObject::connect(&model, &vesh::app::AppModel::sessionsChanged, [&] { ++changes; });

  const auto payload = [&](int n) {
    const QJsonObject p{{"hook_event_name", "PreToolUse"},
                        {"session_id", QStringLiteral("bench-%1").arg(n % 8)},
                        {"cwd", dir.path()},
                        {"tool_name", "Bash"},
                        {"tool_input", QJsonObject{{"command", QStringLiteral("make step-%1").arg(n)}}}};
    return QJsonDocument(p).toJson(QJsonDocument::Compact).toStdString();
  };

  std::vector<double> ms;
  ms.reserve(static_cast<std::size_t>(events));
  for (int n = 0; n < events + 100; ++n) {
    const std::string line = payload(n);
    const int before = changes;
    const auto start = std::chrono::steady_clock::now();
    if (!model.engine()->inject_payload("claude-code", line)) {
      std::fprintf(stderr, "the engine refused the event\n");
      return 1;
    }
    while (changes == before) QCoreApplication::processEvents();
    const auto end = std::chrono::steady_clock::now();
    if (n >= 100) ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());  // after warm-up
  }
  std::sort(ms.begin(), ms.end());
  std::printf("hook event to sessions changed in the model (%d events, %zu sessions): median %.3f ms, p95 %.3f ms\n",
              events, static_cast<std::size_t>(model.sessions().size()), ms[ms.size() / 2], ms[ms.size() * 95 / 100]);
  return 0;
}
