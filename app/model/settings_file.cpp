#include "app/model/settings_file.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>

#include <atomic>

#include <map>

namespace vesh::app {
namespace {

// One logical line of INI text: a backslash before the line break carries
// the line on, as QSettings reads it.
struct Line {
  qsizetype begin = 0;
  qsizetype end = 0;      // after the line break, if any
  qsizetype textEnd = 0;  // before it
  bool open = false;      // ends the text in a backslash that carries it on
};

QList<Line> splitLines(const QByteArray& ini) {
  QList<Line> lines;
  qsizetype begin = 0;
  qsizetype i = 0;
  while (i < ini.size()) {
    const char c = ini[i];
    if (c == '\\') {
      i += 2;
      if (i < ini.size() && ((ini[i - 1] == '\r' && ini[i] == '\n') || (ini[i - 1] == '\n' && ini[i] == '\r'))) ++i;
      continue;
    }
    if (c == '\n' || c == '\r') {
      const qsizetype textEnd = i;
      ++i;
      if (c == '\r' && i < ini.size() && ini[i] == '\n') ++i;
      lines.append({begin, i, textEnd});
      begin = i;
      continue;
    }
    ++i;
  }
  if (begin < ini.size()) lines.append({begin, ini.size(), ini.size(), i > ini.size()});
  return lines;
}

enum class Kind { Other, Section, Key };

struct Parsed {
  Kind kind = Kind::Other;
  bool topLevel = false;  // a key of [General], or before any group
  QByteArray key;         // Key
};

QList<Parsed> parse(const QByteArray& ini, const QList<Line>& lines) {
  QList<Parsed> parsed;
  bool topLevel = true;
  for (const Line& line : lines) {
    const QByteArray text = ini.mid(line.begin, line.textEnd - line.begin).trimmed();
    Parsed p;
    if (text.startsWith('[')) {
      const qsizetype close = text.indexOf(']');
      const QByteArray name = text.mid(1, close < 0 ? -1 : close - 1).trimmed();
      topLevel = name.compare("General", Qt::CaseInsensitive) == 0;
      p.kind = Kind::Section;
    } else if (!text.startsWith(';') && !text.startsWith('#')) {
      const qsizetype eq = text.indexOf('=');
      if (eq > 0) {
        p.kind = Kind::Key;
        p.key = text.left(eq).trimmed();
      }
    }
    p.topLevel = topLevel;
    parsed.append(p);
  }
  return parsed;
}

// The scratch files QSettings writes values into, in the runtime folder
// (memory, so its sync costs nothing) when there is one.
QString scratchFolder() {
  static const QString folder = [] {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString base = !runtime.isEmpty() && QFileInfo(runtime).isDir() && QFileInfo(runtime).isWritable()
                             ? runtime
                             : QDir::tempPath();
    static QTemporaryDir dir(base + QStringLiteral("/vesh-agent-values-XXXXXX"));
    return dir.isValid() ? dir.path() : QString();
  }();
  return folder;
}

}  // namespace

std::expected<QList<QByteArray>, QString> iniValueTexts(const QList<QVariant>& values) {
  if (values.isEmpty()) return QList<QByteArray>{};
  // QSettings writes the values into a file of its own and the text after
  // each "=" is taken from there: however QSettings escapes a character, the
  // settings file then holds what QSettings itself would have written.
  static std::atomic<quint64> counter{0};
  const QString folder = scratchFolder();
  if (folder.isEmpty()) return std::unexpected(QStringLiteral("no folder for a scratch file"));
  const QString path = folder + QStringLiteral("/%1.conf").arg(++counter);
  const auto remove = qScopeGuard([&] { QFile::remove(path); });
  {
    QSettings scratch(path, QSettings::IniFormat);
    for (qsizetype i = 0; i < values.size(); ++i) scratch.setValue(QStringLiteral("v%1").arg(i), values[i]);
    scratch.sync();
    if (scratch.status() != QSettings::NoError) return std::unexpected(QStringLiteral("cannot write %1").arg(path));
  }
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::unexpected(file.errorString());
  QList<QByteArray> texts(values.size());
  QList<bool> found(values.size(), false);
  for (const QByteArray& line : file.readAll().split('\n')) {
    const qsizetype eq = line.indexOf('=');
    if (!line.startsWith('v') || eq < 0) continue;
    bool ok = false;
    const qsizetype index = line.mid(1, eq - 1).toLongLong(&ok);
    if (!ok || index < 0 || index >= values.size()) continue;
    texts[index] = line.mid(eq + 1);
    found[index] = true;
  }
  if (found.contains(false)) return std::unexpected(QStringLiteral("QSettings did not write a value"));
  return texts;
}

QByteArray iniValueText(const QVariant& value) {
  return iniValueTexts({value}).value_or(QList<QByteArray>{QByteArray()}).value(0);
}

std::expected<QByteArray, QString> withChanges(const QByteArray& ini, const QList<SettingsChange>& changes) {
  const QList<Line> lines = splitLines(ini);
  const QList<Parsed> parsed = parse(ini, lines);
  const QByteArray newline = !lines.isEmpty() && lines[0].end - lines[0].textEnd == 2 ? "\r\n" : "\n";

  // The last change of a key wins, as if they were made one by one.
  std::map<QByteArray, std::optional<QVariant>> wanted;
  QList<QByteArray> order;
  for (const auto& [key, value] : changes) {
    const QByteArray name = key.toUtf8();
    if (!wanted.contains(name)) order.append(name);
    wanted[name] = value;
  }
  QList<QVariant> values;
  for (const QByteArray& name : order)
    if (wanted[name]) values.append(*wanted[name]);
  const auto texts = iniValueTexts(values);
  if (!texts) return std::unexpected(texts.error());
  std::map<QByteArray, QByteArray> encoded;
  for (qsizetype i = 0; const QByteArray& name : order)
    if (wanted[name]) encoded[name] = texts->at(i++);

  std::map<QByteArray, qsizetype> lastLine;
  qsizetype lastTopLevelKey = -1;
  qsizetype generalHeader = -1;
  for (qsizetype i = 0; i < parsed.size(); ++i) {
    if (parsed[i].kind == Kind::Section && parsed[i].topLevel && generalHeader < 0) generalHeader = i;
    if (parsed[i].kind != Kind::Key || !parsed[i].topLevel) continue;
    lastLine[parsed[i].key] = i;
    lastTopLevelKey = i;
  }

  QByteArray added;
  for (const QByteArray& name : order)
    if (wanted[name] && !lastLine.contains(name)) added += name + '=' + encoded[name] + newline;
  const qsizetype insertAfter = lastTopLevelKey >= 0 ? lastTopLevelKey : generalHeader;

  QByteArray out;
  if (insertAfter < 0 && !added.isEmpty()) {
    out += "[General]" + newline + added;
    if (!ini.trimmed().isEmpty()) out += newline;
  }
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const Line& line = lines[i];
    const Parsed& p = parsed[i];
    QByteArray text = ini.mid(line.begin, line.end - line.begin);
    bool open = line.open;
    if (p.kind == Kind::Key && p.topLevel && wanted.contains(p.key)) {
      const auto& value = wanted[p.key];
      if (!value) continue;                  // removed: every line of it
      if (lastLine[p.key] != i) {
        out += text;                         // an earlier line, hidden by the last
        continue;
      }
      const QByteArray ending = ini.mid(line.textEnd, line.end - line.textEnd);
      text = ini.mid(line.begin, line.textEnd - line.begin);
      const qsizetype eq = text.indexOf('=');
      // Whatever the person put around the "=" stays.
      qsizetype valueStart = eq + 1;
      while (valueStart < text.size() && (text[valueStart] == ' ' || text[valueStart] == '\t')) ++valueStart;
      text = text.left(valueStart) + encoded[p.key] + (ending.isEmpty() ? newline : ending);
      open = false;
    }
    out += text;
    if (i == insertAfter && !added.isEmpty()) {
      if (!out.endsWith('\n') && !out.endsWith('\r')) {
        out += newline;
        // A last line ending in a backslash would carry on into the first
        // added key: an empty line takes the carry, as the end did.
        if (open) out += newline;
      }
      out += added;
    }
  }
  return out;
}

namespace {

// The key's last top-level line as written, without its line break.
std::optional<QByteArray> writtenLine(const QByteArray& ini, const QString& key) {
  const QList<Line> lines = splitLines(ini);
  const QList<Parsed> parsed = parse(ini, lines);
  const QByteArray name = key.toUtf8();
  std::optional<QByteArray> found;
  for (qsizetype i = 0; i < lines.size(); ++i)
    if (parsed[i].kind == Kind::Key && parsed[i].topLevel && parsed[i].key == name)
      found = ini.mid(lines[i].begin, lines[i].textEnd - lines[i].begin);
  return found;
}

// Adds the line to the end of the file, whole or not at all.
std::expected<void, QString> keepLine(const QString& path, const QByteArray& line, QFileDevice::Permissions mode) {
  QByteArray text;
  if (QFile current(path); current.exists()) {
    if (!current.open(QIODevice::ReadOnly)) return std::unexpected(current.errorString());
    text = current.readAll();
    if (!text.isEmpty() && !text.endsWith('\n')) text += '\n';
  }
  text += line + '\n';
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
    return std::unexpected(QStringLiteral("%1: %2").arg(path, file.errorString()));
  QFile::setPermissions(path, mode);  // as private as the settings it came from
  return {};
}

}  // namespace

std::optional<QByteArray> writtenValue(const QByteArray& ini, const QString& key) {
  const auto line = writtenLine(ini, key);
  if (!line) return std::nullopt;
  return line->mid(line->indexOf('=') + 1).trimmed();
}

QString keptTextPath(const QString& path, const QString& key) {
  return path + u'.' + key + QStringLiteral(".unreadable");
}

std::expected<void, QString> changeSettingsFile(const QString& path, const QList<SettingsChange>& changes,
                                                 const QSet<QString>& keep) {
  QByteArray before;
  QFile current(path);
  if (current.exists()) {
    if (!current.open(QIODevice::ReadOnly)) return std::unexpected(current.errorString());
    before = current.readAll();
    current.close();
  } else if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
    return std::unexpected(QStringLiteral("cannot make the folder %1").arg(QFileInfo(path).absolutePath()));
  }
  const auto after = withChanges(before, changes);
  if (!after) return std::unexpected(after.error());
  if (*after == before && current.exists()) return {};
  // A line the application could not use is copied out before it is
  // replaced, so that what the person wrote is never lost.
  for (const QString& key : keep) {
    const auto old = writtenLine(before, key);
    if (old && writtenLine(*after, key) != old)
      if (auto kept = keepLine(keptTextPath(path, key), *old, QFileInfo(path).permissions()); !kept) return kept;
  }
  const QDateTime modified = QFileInfo(path).lastModified();
  // A new file beside it, renamed over it: never half written, and the
  // file's mode carries over.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(*after) != after->size() || !file.commit())
    return std::unexpected(file.errorString());
  // QSettings reads a file again only when its size or its time to the
  // millisecond changed: a change of the same length within the same
  // millisecond gets a later time, or readers in this process keep the old.
  if (modified.isValid() && QFileInfo(path).lastModified() <= modified) {
    QFile written(path);
    if (written.open(QIODevice::Append)) written.setFileTime(modified.addMSecs(1), QFileDevice::FileModificationTime);
  }
  return {};
}

}  // namespace vesh::app
