#include "app/platform/desktop.h"

#include "app/config.h"
#include "app/platform/desktop_entry.h"
#include "app/platform/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QProcess>
#include <QStandardPaths>

#include <cstdio>

namespace vesh::platform {

bool openUrl(const QUrl& url) {
  if (!url.isValid()) return false;
  return QProcess::startDetached(QStringLiteral("xdg-open"), {url.toString(QUrl::FullyEncoded)});
}

bool isSafeWebUrl(const QUrl& url) {
  if (!url.isValid() || url.host().isEmpty()) return false;
  const QString scheme = url.scheme().toLower();
  if (scheme == u"https") return true;
  if (scheme != u"http") return false;
  const QString host = url.host().toLower();
  if (host == u"localhost") return true;
  const QHostAddress address(host);
  return !address.isNull() && address.isLoopback();
}

namespace {

// xdg-open without a desktop environment splits Exec at blanks and ignores
// quotes, so a program whose path needs quoting is never started from a link
// ("Permission denied"). Such a program is named through a symbolic link whose
// own path needs none; the entry stays correctly quoted either way.
QString handlerProgram(const QString& program) {
  if (desktop_entry::execArgument(program) == program) return program;
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/" +
                         QString::fromLatin1(vesh::config::kAppId) + "/bin";
  const QString link = folder + "/" + QString::fromLatin1(vesh::config::kAppId);
  if (desktop_entry::execArgument(link) != link) return program;  // a home that needs quoting itself
  if (QFileInfo(link).symLinkTarget() == QFileInfo(program).absoluteFilePath()) return link;
  // Replaced in one step, so a browser's hand-back never finds it missing.
  const QString fresh = link + ".new";
  QFile::remove(fresh);
  if (!QDir().mkpath(folder) || !QFile::link(QFileInfo(program).absoluteFilePath(), fresh) || ::rename(QFile::encodeName(fresh).constData(),
                                                                         QFile::encodeName(link).constData()) != 0) {
    QFile::remove(fresh);
    qCWarning(lcEngine) << "could not link" << link << "to" << program
                        << "; the veshagent: handler names the program itself";
    return program;
  }
  return link;
}

}  // namespace

void registerUrlScheme(const QString& program) {
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/applications";
  const QString name = QString::fromLatin1(vesh::config::kAppId) + ".desktop";
  const QString path = folder + '/' + name;
  const QList<std::pair<QString, QString>> entries = {
      {"Type", "Application"},
      {"Name", vesh::config::kAppName},
      {"Exec", desktop_entry::execArgument(handlerProgram(program)) + " %u"},
      {"MimeType", "x-scheme-handler/veshagent;"},
      {"NoDisplay", "true"},
      {"Terminal", "false"},
  };
  // An installed entry that already starts this program handles the scheme,
  // and a user entry of the same name would hide it from the menu.
  for (const QString& other : QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, "applications/" + name)) {
    if (QFileInfo(other).absoluteFilePath() == QFileInfo(path).absoluteFilePath()) continue;
    const auto installed = desktop_entry::read(other);
    if (installed && installed->value("Exec") == entries[2].second &&
        installed->value("MimeType").split(';').contains(QStringLiteral("x-scheme-handler/veshagent")))
      return;
  }
  const auto current = desktop_entry::read(path);
  if (current && current->value("Exec") == entries[2].second && current->value("MimeType") == entries[3].second)
    return;
  if (auto written = desktop_entry::write(path, entries); !written) {
    qCWarning(lcEngine) << "could not register the veshagent: URL handler:" << written.error();
    return;
  }

  // xdg-mime query, then (only when nothing is set) xdg-mime default, then
  // update-desktop-database; each step when its tool exists.
  auto* query = new QProcess;
  QObject::connect(query, &QProcess::finished, query, [query, name, folder] {
    query->deleteLater();
    const bool unset = query->exitStatus() == QProcess::NormalExit && query->readAllStandardOutput().trimmed().isEmpty();
    auto updateDatabase = [folder] {
      const QString tool = QStandardPaths::findExecutable(QStringLiteral("update-desktop-database"));
      if (!tool.isEmpty()) QProcess::startDetached(tool, {folder});
    };
    if (!unset) return updateDatabase();
    auto* setDefault = new QProcess;
    QObject::connect(setDefault, &QProcess::finished, setDefault, [setDefault, updateDatabase] {
      setDefault->deleteLater();
      updateDatabase();
    });
    QObject::connect(setDefault, &QProcess::errorOccurred, setDefault, [setDefault](QProcess::ProcessError e) {
      if (e == QProcess::FailedToStart) setDefault->deleteLater();
    });
    setDefault->start(QStringLiteral("xdg-mime"), {"default", name, "x-scheme-handler/veshagent"});
  });
  QObject::connect(query, &QProcess::errorOccurred, query, [query](QProcess::ProcessError e) {
    if (e == QProcess::FailedToStart) query->deleteLater();
  });
  query->start(QStringLiteral("xdg-mime"), {"query", "default", "x-scheme-handler/veshagent"});
}

}  // namespace vesh::platform
