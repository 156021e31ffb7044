/*
 * Builds and parses Exec values and reads and writes Desktop Entry files. execArgument wraps one
 * argument in three layers, Exec quoting, '%' doubling and string-value escapes; execProgram
 * removes them in reverse order to recover the first argument, and runnableProgram checks that it
 * names an executable file. read gathers the keys of the [Desktop Entry] group, and write replaces
 * a whole file in one commit.
 */
#include "app/platform/desktop_entry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace vesh::platform::desktop_entry {
namespace {

// Characters that force an Exec argument into double quotes.
constexpr QStringView kReserved = u" \t\n\"'\\><~|&;$*?#()`";
// Characters escaped with a backslash inside the quotes.
constexpr QStringView kQuotedEscapes = u"\"`$\\";

// The escapes of a string value: backslash, newline, tab, carriage return.
QString escapeString(const QString& value) {
  QString out;
  out.reserve(value.size());
  for (QChar c : value) {
    switch (c.unicode()) {
      // Each character is handled once, so a backslash added by Exec quoting doubles here: the
      // quoted "a\"b" is written as "a\\"b".
      case '\\': out += u"\\\\"; break;
      case '\n': out += u"\\n"; break;
      case '\t': out += u"\\t"; break;
      case '\r': out += u"\\r"; break;
      default: out += c;
    }
  }
  return out;
}

QString unescapeString(QStringView value) {
  QString out;
  out.reserve(value.size());
  for (qsizetype i = 0; i < value.size(); ++i) {
    QChar c = value[i];
    // A lone backslash at the very end is kept as it is.
    if (c != u'\\' || i + 1 == value.size()) {
      out += c;
      continue;
    }
    switch (value[++i].unicode()) {
      // \s decodes to a space even though escapeString never writes one.
      case 's': out += u' '; break;
      case 'n': out += u'\n'; break;
      case 't': out += u'\t'; break;
      case 'r': out += u'\r'; break;
      case '\\': out += u'\\'; break;
      // Unknown escapes keep both characters, so \" survives for the Exec-quoting layer to undo.
      default: out += u'\\'; out += value[i];
    }
  }
  return out;
}

}  // namespace

QString execArgument(const QString& argument) {
  QString quoted;
  const bool needsQuotes =
      argument.isEmpty() || std::any_of(argument.begin(), argument.end(), [](QChar c) { return kReserved.contains(c); });
  if (needsQuotes) {
    quoted += u'"';
    for (QChar c : argument) {
      if (kQuotedEscapes.contains(c)) quoted += u'\\';
      quoted += c;
    }
    quoted += u'"';
  } else {
    quoted = argument;
  }
  // Doubling comes after quoting, and '%' alone never forces quotes: /x/a%b becomes /x/a%%b.
  quoted.replace(QStringLiteral("%"), QStringLiteral("%%"));
  return escapeString(quoted);
}

std::optional<QString> execProgram(const QString& exec) {
  // String escapes come off first, then the quotes, then the doubled '%', the reverse of
  // execArgument.
  const QString value = unescapeString(exec);
  qsizetype i = 0;
  while (i < value.size() && value[i] == u' ') ++i;
  if (i == value.size()) return std::nullopt;
  QString program;
  if (value[i] == u'"') {
    for (++i;; ++i) {
      if (i == value.size()) return std::nullopt;  // no closing quote
      QChar c = value[i];
      if (c == u'"') break;
      // Inside quotes a backslash escapes only the kQuotedEscapes characters; any other backslash
      // stays literal.
      if (c == u'\\' && i + 1 < value.size() && kQuotedEscapes.contains(value[i + 1])) c = value[++i];
      program += c;
    }
  } else {
    while (i < value.size() && value[i] != u' ') program += value[i++];
  }
  program.replace(QStringLiteral("%%"), QStringLiteral("%"));
  // An empty pair of quotes names no program.
  if (program.isEmpty()) return std::nullopt;
  return program;
}

std::optional<QString> runnableProgram(const QString& exec) {
  const auto program = execProgram(exec);
  if (!program) return std::nullopt;
  // A name with a slash is taken as a path; any other name is searched on PATH, and an empty
  // result fails below.
  const QString resolved = program->contains(u'/') ? *program : QStandardPaths::findExecutable(*program);
  const QFileInfo info(resolved);
  if (resolved.isEmpty() || !info.isFile() || !info.isExecutable()) return std::nullopt;
  return resolved;
}

std::optional<QMap<QString, QString>> read(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  QMap<QString, QString> keys;
  bool inGroup = false;
  while (!file.atEnd()) {
    const QString line = QString::fromUtf8(file.readLine()).trimmed();
    if (line.isEmpty() || line.startsWith(u'#')) continue;
    if (line.startsWith(u'[')) {
      // Only lines under [Desktop Entry] count; any later group header ends that group.
      inGroup = line == u"[Desktop Entry]";
      continue;
    }
    const qsizetype eq = line.indexOf(u'=');
    // Lines without '=' or with an empty key are skipped.
    if (!inGroup || eq <= 0) continue;
    const QString key = line.left(eq).trimmed();
    // The first occurrence of a key wins; values stay escaped.
    if (!keys.contains(key)) keys.insert(key, line.mid(eq + 1).trimmed());
  }
  return keys;
}

std::expected<void, QString> write(const QString& path, const QList<std::pair<QString, QString>>& entries) {
  const QString folder = QFileInfo(path).absolutePath();
  if (!QDir().mkpath(folder)) return std::unexpected(QStringLiteral("could not create %1").arg(folder));
  QSaveFile file(path);
  // QSaveFile writes to a temporary file and commit replaces the target, so a failure leaves the
  // old file in place.
  if (!file.open(QIODevice::WriteOnly)) return std::unexpected(file.errorString());
  QByteArray text = "[Desktop Entry]\n";
  // Values are written exactly as given, so callers pass them already escaped.
  for (const auto& [key, value] : entries) text += key.toUtf8() + '=' + value.toUtf8() + '\n';
  file.write(text);
  if (!file.commit()) return std::unexpected(file.errorString());
  return {};
}

}  // namespace vesh::platform::desktop_entry
