#include "app/platform/desktop.h"

#include "app/config.h"
#include "app/platform/desktop_entry.h"
#include "app/platform/launch.h"
#include "app/platform/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <utility>

namespace vesh::platform {

bool openUrl(const QUrl& url) {
  if (!url.isValid()) return false;
  return startDetached(QStringLiteral("xdg-open"), {url.toString(QUrl::FullyEncoded)});
}

void openUrl(const QUrl& url, QObject* context, std::function<void(bool opened)> done,
             std::chrono::milliseconds ceiling) {
  // The first of the end, a failure to start and the ceiling answers.
  struct Watch {
    QPointer<QObject> context;
    std::function<void(bool)> done;
    bool answered = false;
  };
  auto watch = std::make_shared<Watch>(Watch{context, std::move(done)});
  const auto answer = [watch](bool opened) {
    if (std::exchange(watch->answered, true) || !watch->context) return;
    watch->done(opened);
  };
  if (!url.isValid()) {
    QTimer::singleShot(0, context, [answer] { answer(false); });
    return;
  }
  // Without a parent: neither the context's end nor ours may end xdg-open,
  // which may be running the browser itself. It goes once xdg-open ends.
  auto* process = new QProcess;
  keepOnlyStandardStreams(*process, true);
  process->setProcessChannelMode(QProcess::ForwardedChannels);
  process->setStandardInputFile(QProcess::nullDevice());
  QObject::connect(process, &QProcess::finished, process,
                   [process, answer](int code, QProcess::ExitStatus status) {
                     process->deleteLater();
                     const bool opened = status == QProcess::NormalExit && code == 0;
                     if (!opened)
                       qCWarning(lcEngine).noquote()
                           << (status == QProcess::NormalExit ? QStringLiteral("xdg-open failed with status %1").arg(code)
                                                              : QStringLiteral("xdg-open ended by a signal"));
                     answer(opened);
                   });
  // Queued: start() may report this before returning.
  QObject::connect(
      process, &QProcess::errorOccurred, process,
      [process, answer](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart) return;
        qCWarning(lcEngine).noquote() << "could not start xdg-open:" << process->errorString();
        process->deleteLater();
        answer(false);
      },
      Qt::QueuedConnection);
  QTimer::singleShot(ceiling, process, [answer] { answer(true); });
  process->start(QStringLiteral("xdg-open"), {url.toString(QUrl::FullyEncoded)});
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

const QString kScheme = QStringLiteral("x-scheme-handler/veshagent");

bool handlesScheme(const QMap<QString, QString>& keys) {
  return keys.value("MimeType").split(u';').contains(kScheme);
}

// The handler entry as registerUrlScheme writes it, for whichever program; an
// installed entry, or one the user wrote or changed, differs.
bool writtenByUs(const QMap<QString, QString>& keys) {
  static const QStringList ours{"Exec", "MimeType", "Name", "NoDisplay", "Terminal", "Type"};
  if (keys.keys() != ours || keys.value("Type") != u"Application" || keys.value("Name") != vesh::config::kAppName ||
      keys.value("MimeType") != kScheme + u';' || keys.value("NoDisplay") != u"true" ||
      keys.value("Terminal") != u"false")
    return false;
  const auto program = desktop_entry::execProgram(keys.value("Exec"));
  return program && desktop_entry::execArgument(*program) + QStringLiteral(" %u") == keys.value("Exec");
}

// An entry of our name further down the data folders (an installed one) that
// starts a copy of the program: it handles the links, and a link that starts
// it while another copy runs reaches that copy through the single instance.
bool installedHandler(const QString& userEntry, const QString& program) {
  const QString name = QFileInfo(userEntry).fileName();
  for (const QString& other : QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, "applications/" + name)) {
    if (QFileInfo(other).absoluteFilePath() == QFileInfo(userEntry).absoluteFilePath()) continue;
    const auto keys = desktop_entry::read(other);
    if (!keys || !handlesScheme(*keys)) continue;
    const auto named = desktop_entry::execProgram(keys->value("Exec"));
    if (named && QFileInfo(*named).absoluteFilePath() == QFileInfo(program).absoluteFilePath()) return true;
    if (desktop_entry::runnableProgram(keys->value("Exec"))) return true;
  }
  return false;
}

void updateDesktopDatabase(const QString& folder) {
  const QString tool = QStandardPaths::findExecutable(QStringLiteral("update-desktop-database"));
  if (!tool.isEmpty()) startDetached(tool, {folder});
}

}  // namespace

void registerUrlScheme(const QString& program) {
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/applications";
  const QString name = QString::fromLatin1(vesh::config::kAppId) + ".desktop";
  const QString path = folder + '/' + name;
  const auto current = desktop_entry::read(path);
  if (current && !writtenByUs(*current)) {
    qCDebug(lcEngine).noquote() << path << "was not written by this program; it is left as it is";
    return;
  }
  // Our entry over an installed one of the same name would hide it from the
  // menu and send its links to whichever copy wrote it last.
  if (installedHandler(path, program)) {
    if (current && QFile::remove(path)) {
      qCInfo(lcEngine).noquote() << "removed" << path << "so the installed entry shows and handles veshagent: links";
      updateDesktopDatabase(folder);
    }
    return;
  }
  const QList<std::pair<QString, QString>> entries = {
      {"Type", "Application"},
      {"Name", vesh::config::kAppName},
      {"Exec", desktop_entry::execArgument(handlerProgram(program)) + " %u"},
      {"MimeType", kScheme + u';'},
      {"NoDisplay", "true"},
      {"Terminal", "false"},
  };
  if (current && current->value("Exec") == entries[2].second) return;
  if (auto written = desktop_entry::write(path, entries); !written) {
    qCWarning(lcEngine) << "could not register the veshagent: URL handler:" << written.error();
    return;
  }

  // xdg-mime query, then (only when nothing is set) xdg-mime default, then
  // update-desktop-database; each step when its tool exists.
  auto* query = new QProcess;
  keepOnlyStandardStreams(*query);
  QObject::connect(query, &QProcess::finished, query, [query, name, folder] {
    query->deleteLater();
    const bool unset =
        query->exitStatus() == QProcess::NormalExit && query->readAllStandardOutput().trimmed().isEmpty();
    if (!unset) return updateDesktopDatabase(folder);
    auto* setDefault = new QProcess;
    keepOnlyStandardStreams(*setDefault);
    QObject::connect(setDefault, &QProcess::finished, setDefault, [setDefault, folder] {
      setDefault->deleteLater();
      updateDesktopDatabase(folder);
    });
    QObject::connect(setDefault, &QProcess::errorOccurred, setDefault, [setDefault](QProcess::ProcessError e) {
      if (e == QProcess::FailedToStart) setDefault->deleteLater();
    });
    setDefault->start(QStringLiteral("xdg-mime"), {"default", name, kScheme});
  });
  QObject::connect(query, &QProcess::errorOccurred, query, [query](QProcess::ProcessError e) {
    if (e == QProcess::FailedToStart) query->deleteLater();
  });
  query->start(QStringLiteral("xdg-mime"), {"query", "default", kScheme});
}

}  // namespace vesh::platform
