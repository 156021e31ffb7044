#include "app/model/settings_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <thread>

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

namespace {

// A file as it was read, and what tells whether it was replaced or written
// since.
struct Snapshot {
  bool exists = false;
  struct stat info {};
  QByteArray bytes;
};

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// Also no change of mode, which the new file copies.
bool untouched(const struct stat& a, const struct stat& b) {
  return sameFile(a, b) && a.st_mode == b.st_mode && a.st_ctim.tv_sec == b.st_ctim.tv_sec &&
         a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

QString systemError(const char* what, const QByteArray& path) {
  const QString reason = QString::fromLocal8Bit(std::strerror(errno));
  return QStringLiteral("%1 %2: %3").arg(QLatin1String(what), QFile::decodeName(path), reason);
}

// Read whole and unchanged while it was read: the same before and after.
std::expected<Snapshot, QString> readSnapshot(const QByteArray& path) {
  for (int attempt = 0;; ++attempt) {
    Snapshot snapshot;
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      if (errno == ENOENT) return snapshot;
      return std::unexpected(systemError("cannot open", path));
    }
    const auto close = qScopeGuard([fd] { ::close(fd); });
    if (::fstat(fd, &snapshot.info) != 0) return std::unexpected(systemError("cannot look at", path));
    snapshot.exists = true;
    char buffer[16384];
    for (;;) {
      const ssize_t got = ::read(fd, buffer, sizeof buffer);
      if (got == 0) break;
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return std::unexpected(systemError("cannot read", path));
      snapshot.bytes.append(buffer, got);
    }
    struct stat after {};
    if (::fstat(fd, &after) != 0) return std::unexpected(systemError("cannot look at", path));
    // Still changing after many tries: the look before the replacement decides.
    if (sameFile(snapshot.info, after) || attempt >= 20) return snapshot;
  }
}

qint64 milliseconds(const timespec& time) { return qint64(time.tv_sec) * 1000 + time.tv_nsec / 1'000'000; }

// An editor that saves in place empties the file before it writes it again.
bool emptiedJustNow(const Snapshot& snapshot) {
  if (!snapshot.exists || snapshot.info.st_size != 0) return false;
  timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return std::abs(milliseconds(now) - milliseconds(snapshot.info.st_mtim)) < 1000;
}

// A new file beside the target with the text, on the disk, of the old file's
// mode (a new one's as the umask has it); its name.
std::expected<QByteArray, QString> writeBeside(const QByteArray& target, const QByteArray& text,
                                               const Snapshot& old) {
  QByteArray name;
  int fd = -1;
  for (int i = 0; fd < 0; ++i) {
    name = target + '.' + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
    fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && (errno != EEXIST || i >= 100)) return std::unexpected(systemError("cannot make", name));
  }
  auto remove = qScopeGuard([&] { ::unlink(name.constData()); });
  {
    const auto close = qScopeGuard([fd] { ::close(fd); });
    if (old.exists && ::fchmod(fd, old.info.st_mode & 07777) != 0)
      return std::unexpected(systemError("cannot set the mode of", name));
    for (qsizetype done = 0; done < text.size();) {
      const ssize_t put = ::write(fd, text.constData() + done, size_t(text.size() - done));
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) return std::unexpected(systemError("cannot write", name));
      done += put;
    }
    // QSettings reads a file again only when its size or its time to the
    // millisecond changed: a change of the same length within the same
    // millisecond gets a later time, or readers in this process keep the old.
    struct stat mine {};
    if (old.exists && ::fstat(fd, &mine) == 0 && milliseconds(mine.st_mtim) <= milliseconds(old.info.st_mtim)) {
      timespec later = old.info.st_mtim;
      later.tv_nsec += 1'000'000;
      if (later.tv_nsec >= 1'000'000'000) {
        later.tv_nsec -= 1'000'000'000;
        ++later.tv_sec;
      }
      const timespec times[2] = {{0, UTIME_OMIT}, later};
      ::futimens(fd, times);
    }
    if (::fdatasync(fd) != 0) return std::unexpected(systemError("cannot write", name));
  }
  remove.dismiss();
  return name;
}

bool unsupported(int error) { return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP; }

enum class Replaced { Yes, ChangedSinceRead };

// Puts the new file in the target's place, unless the target is no longer
// the file that was read. Where the file system can swap two names at once,
// the file put aside is looked at after the swap, and a save that came
// between the last look and the swap is put back; elsewhere the last look is
// right before the rename. The new file's name is gone afterwards.
std::expected<Replaced, QString> replaceIfUnchanged(const QByteArray& target, const QByteArray& fresh,
                                                    const Snapshot& before) {
  auto drop = qScopeGuard([&] { ::unlink(fresh.constData()); });
  const auto moved = [&] {
    drop.dismiss();
    return Replaced::Yes;
  };
  if (!before.exists) {
    if (::renameat2(AT_FDCWD, fresh.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
      return moved();
    if (errno == EEXIST) return Replaced::ChangedSinceRead;
    if (!unsupported(errno)) return std::unexpected(systemError("cannot rename to", target));
    if (::link(fresh.constData(), target.constData()) == 0) return Replaced::Yes;
    if (errno == EEXIST) return Replaced::ChangedSinceRead;
    if (::access(target.constData(), F_OK) == 0) return Replaced::ChangedSinceRead;
    if (::rename(fresh.constData(), target.constData()) != 0)
      return std::unexpected(systemError("cannot rename to", target));
    return moved();
  }
  struct stat now {};
  if (::stat(target.constData(), &now) != 0 || !untouched(now, before.info)) return Replaced::ChangedSinceRead;
  if (::renameat2(AT_FDCWD, fresh.constData(), AT_FDCWD, target.constData(), RENAME_EXCHANGE) == 0) {
    const auto aside = readSnapshot(fresh);
    if (aside && aside->exists && sameFile(aside->info, before.info) && aside->bytes == before.bytes)
      return Replaced::Yes;
    if (::renameat2(AT_FDCWD, fresh.constData(), AT_FDCWD, target.constData(), RENAME_EXCHANGE) != 0) {
      drop.dismiss();  // it is their save
      return std::unexpected(systemError("cannot put back", target) +
                             QStringLiteral("; the file saved meanwhile is %1").arg(QFile::decodeName(fresh)));
    }
    return Replaced::ChangedSinceRead;
  }
  if (!unsupported(errno)) return std::unexpected(systemError("cannot rename to", target));
  const auto again = readSnapshot(target);
  if (!again) return std::unexpected(again.error());
  if (!again->exists || again->bytes != before.bytes || ::stat(target.constData(), &now) != 0 ||
      !untouched(now, before.info))
    return Replaced::ChangedSinceRead;
  if (::rename(fresh.constData(), target.constData()) != 0)
    return std::unexpected(systemError("cannot rename to", target));
  return moved();
}

// The file a link leads to, whose place the new file takes; the link stays.
QString linkedFile(const QString& path) {
  QFileInfo info(path);
  for (int depth = 0; info.isSymLink() && depth < 40; ++depth) info = QFileInfo(info.symLinkTarget());
  return info.absoluteFilePath();
}

}  // namespace

std::expected<void, QString> changeSettingsFile(const QString& path, const QList<SettingsChange>& changes,
                                                 const QSet<QString>& keep) {
  const QString file = linkedFile(path);
  const QByteArray target = QFile::encodeName(file);
  // A person may save the file in an editor at any moment: the new text is
  // worked out again from what the file has become, until it replaces the
  // file it was worked out from.
  constexpr int kAttempts = 50;
  QSet<QByteArray> kept;  // lines already kept beside the file, by this call
  int emptyWaits = 0;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    auto before = readSnapshot(target);
    if (!before) return std::unexpected(before.error());
    if (emptiedJustNow(*before) && emptyWaits < 50) {
      ++emptyWaits;
      --attempt;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      continue;
    }
    if (!before->exists && !QDir().mkpath(QFileInfo(file).absolutePath()))
      return std::unexpected(QStringLiteral("cannot make the folder %1").arg(QFileInfo(file).absolutePath()));
    const auto after = withChanges(before->bytes, changes);
    if (!after) return std::unexpected(after.error());
    if (*after == before->bytes && before->exists) return {};
    // A line the application could not use is copied out before it is
    // replaced, so that what the person wrote is never lost.
    for (const QString& key : keep) {
      const auto old = writtenLine(before->bytes, key);
      if (!old || writtenLine(*after, key) == old || kept.contains(key.toUtf8() + '\n' + *old)) continue;
      const auto mode = before->exists ? QFileDevice::Permissions(QFileInfo(file).permissions())
                                       : QFileDevice::ReadOwner | QFileDevice::WriteOwner;
      if (auto done = keepLine(keptTextPath(path, key), *old, mode); !done) return done;
      kept.insert(key.toUtf8() + '\n' + *old);
    }
    const auto fresh = writeBeside(target, *after, *before);
    if (!fresh) return std::unexpected(fresh.error());
    const auto replaced = replaceIfUnchanged(target, *fresh, *before);
    if (!replaced) return std::unexpected(replaced.error());
    if (*replaced == Replaced::Yes) return {};
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(attempt + 1, 10)));
  }
  return std::unexpected(QStringLiteral("%1 kept changing while it was being written").arg(file));
}

}  // namespace vesh::app
