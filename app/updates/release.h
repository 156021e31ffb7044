// The release record of the service's latest-release answer, the running
// build, and the decisions made from them. Pure.
#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>

namespace vesh::updates {

struct Highlight {
  QString title;
  QString detail;
  bool operator==(const Highlight&) const = default;
};

struct Release {
  QString version;
  qint64 build = 0;
  QString url;
  QList<Highlight> highlights;
  bool operator==(const Release&) const = default;

  // One JSON object with "version", "build" (an integer within 64 bits),
  // "url" and "highlights" (objects with "title" and "detail"); other keys are
  // ignored. Anything missing, null or of another type: none.
  static std::optional<Release> parse(QByteArrayView body);
};

// A build number written as text: an optional sign, then decimal digits only,
// within 64 bits; 0 for anything else.
qint64 parseBuild(QStringView text);

struct AppVersion {
  qint64 build = 0;
  QString version;
  // The build and version compiled into the application.
  static AppVersion running();
};

// The notes that ship with the given build.
Release bundledRelease(const AppVersion& app);

// What the update window shows.
enum class PromptKind { Available, WhatsNew, UpToDate, Failed };

struct Prompt {
  PromptKind kind = PromptKind::Failed;
  // The previous launch's version (what's new only).
  QString previousVersion;
  Release release;
  bool operator==(const Prompt&) const = default;
};

// The answer to a check that brought a release: only the build numbers count.
Prompt decide(qint64 runningBuild, const Release& release);
// Whether this launch follows an update from the previous build.
bool whatsNew(qint64 previousBuild, qint64 runningBuild);

}  // namespace vesh::updates
