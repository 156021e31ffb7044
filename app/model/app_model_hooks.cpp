// The agents' hooks and the login item: installed, removed, repointed at the
// running program (its hook) after a move or an install, each failure kept as
// one line.
#include "app/model/app_model.h"

#include "app/install_layout.h"
#include "app/platform/log.h"
#include "app/platform/login_item.h"
#include "engine/functions.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vesh::app {
namespace {

constexpr AgentKind kAgents[] = {AgentKind::ClaudeCode, AgentKind::Codex};

vesh::AgentKind engineAgent(AgentKind agent) {
  return agent == AgentKind::Codex ? vesh::AgentKind::Codex : vesh::AgentKind::ClaudeCode;
}

std::optional<QString>& hookProgramOverride() {
  static std::optional<QString> path;
  return path;
}

// Hooks pointing at a file that cannot run would fail at every agent event.
bool runnable(const QString& program) {
  const QFileInfo info(program);
  return info.isFile() && info.isExecutable();
}

std::string localPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

// The shell's link to a hook is that hook.
bool sameFile(const QString& a, const QString& b) {
  const QString canonicalA = QFileInfo(a).canonicalFilePath();
  if (!canonicalA.isEmpty()) return canonicalA == QFileInfo(b).canonicalFilePath();
  return QDir::cleanPath(a) == QDir::cleanPath(b);
}

}  // namespace

QString AppModel::hookProgram() {
  if (hookProgramOverride()) return *hookProgramOverride();
  return hookProgramIn(QCoreApplication::applicationDirPath());
}

QString AppModel::hookProgramIn(const QString& programFolder) {
  const QString installed = QDir::cleanPath(programFolder + u'/' + QLatin1String(config::kHookFromProgram));
  if (runnable(installed)) return installed;
  return programFolder + QStringLiteral("/veshagent-hook");
}

void AppModel::setHookProgram(const std::optional<QString>& path) { hookProgramOverride() = path; }

void AppModel::refreshHookStatus() {
  QMap<AgentKind, bool> status;
  for (AgentKind agent : kAgents) status[agent] = hooks_installed(engineAgent(agent));
  update(hookStatus_, status, &AppModel::hookStatusChanged);
}

QVariantMap AppModel::hookStatusValues() const {
  QVariantMap map;
  for (auto it = hookStatus_.cbegin(); it != hookStatus_.cend(); ++it) map.insert(rawValue(it.key()), it.value());
  return map;
}

void AppModel::setHooks(AgentKind agent, bool enabled) {
  std::optional<QString> failure;
  if (enabled) {
    const QString program = hookProgram();
    if (!runnable(program)) {
      failure = QStringLiteral("hook program not found: ") + program;
    } else if (auto installed = install_hooks(engineAgent(agent), localPath(program)); !installed) {
      failure = QString::fromStdString(installed.error().display());
    }
  } else if (auto removed = uninstall_hooks(engineAgent(agent)); !removed) {
    failure = QString::fromStdString(removed.error().display());
  }
  setHookError(failure ? agentName(agent) + QStringLiteral(": ") + *failure : QString());
  refreshHookStatus();
}

// This copy is installed when its folder holds the installed layout's hook,
// apart from the hook beside the program that a build tree has.
bool AppModel::runningInstalled() {
  const QString folder = QCoreApplication::applicationDirPath();
  const QString installedHook = QDir::cleanPath(folder + u'/' + QLatin1String(config::kHookFromProgram));
  return installedHook != QDir::cleanPath(folder + QStringLiteral("/veshagent-hook")) && runnable(installedHook);
}

// After the program was moved, replaced or installed, the hooks follow it;
// failures here are left for the user's next install to show.
void AppModel::repointMovedHooks() { repointHooks(hookProgram(), runningInstalled()); }

void AppModel::repointHooks(const QString& program, bool overRunnable) {
  if (!runnable(program)) {
    qCInfo(lcEngine, "no hook program at %s; installed hooks are left as they are", qUtf8Printable(program));
    return;
  }
  for (AgentKind agent : kAgents) {
    if (!installed_hook_command(engineAgent(agent))) continue;
    const auto named = installed_hook_program(engineAgent(agent));
    const QString current = named ? QFile::decodeName(QByteArray::fromStdString(*named)) : QString();
    if (!current.isEmpty() && !sameFile(current, program) && runnable(current) && !overRunnable) {
      qCInfo(lcEngine, "the %s hooks stay with %s, which still runs", qUtf8Printable(agentName(agent)),
             qUtf8Printable(current));
      continue;
    }
    // The same program too: the entries are written afresh as this copy writes them.
    (void)install_hooks(engineAgent(agent), localPath(program));
  }
}

// The login item follows the program as the hooks do, except that a build
// tree never takes it from an installed copy that can still start.
void AppModel::followMovedLoginItem() {
  platform::login_item::follow(QCoreApplication::applicationFilePath(), runningInstalled());
}

void AppModel::setLaunchAtLogin(bool enabled) {
  const auto result = platform::login_item::set(enabled);
  setHookError(result ? QString() : QStringLiteral("Launch at login: ") + result.error());
  update(launchAtLoginEnabled_, platform::login_item::status() == platform::login_item::Status::Enabled,
         &AppModel::launchAtLoginEnabledChanged);
}

}  // namespace vesh::app
