// The real hook program asking for permission for one command; it waits for
// the application's answer.
#pragma once

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

namespace support {

class Hook {
 public:
  Hook(const QString& session, const QString& cwd, const QString& tool, const QString& command) {
    process_.start(QStringLiteral(VESH_BIN_DIR "/veshagent-hook"), {QStringLiteral("claude-code")});
    const QJsonObject payload{{"hook_event_name", "PermissionRequest"},
                              {"session_id", session},
                              {"cwd", cwd},
                              {"tool_name", tool},
                              {"tool_input", QJsonObject{{"command", command}}}};
    process_.write(QJsonDocument(payload).toJson(QJsonDocument::Compact));
    process_.closeWriteChannel();
  }
  ~Hook() {
    if (finished()) return;
    process_.kill();
    process_.waitForFinished();
  }
  Hook(const Hook&) = delete;
  Hook& operator=(const Hook&) = delete;

  bool finished() const { return process_.state() == QProcess::NotRunning; }
  // How it ended, for a failure message: status, what it printed and said.
  QByteArray ending() {
    return "exit " + QByteArray::number(process_.exitCode()) + ", printed \"" + process_.readAllStandardOutput() +
           "\", said \"" + process_.readAllStandardError().trimmed() + "\"";
  }
  // What it printed, once it has exited; "exit N" when it failed. The
  // application answers from the event loop, so that keeps running meanwhile.
  QByteArray output() {
    if (!QTest::qWaitFor([this] { return finished(); }, 60'000)) return "still running";
    if (process_.exitStatus() != QProcess::NormalExit || process_.exitCode() != 0)
      return "exit " + QByteArray::number(process_.exitCode());
    return process_.readAllStandardOutput();
  }

 private:
  QProcess process_;
};

// The hook's answers as it prints them.
inline const QByteArray kAllowLine =
    "{\"hookSpecificOutput\":{\"hookEventName\":\"PermissionRequest\",\"decision\":{\"behavior\":\"allow\"}}}\n";
inline const QByteArray kDenyPrefix =
    "{\"hookSpecificOutput\":{\"hookEventName\":\"PermissionRequest\",\"decision\":{\"behavior\":\"deny\"";

}  // namespace support
