#include "app/model/settings_file.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>

#include <map>

namespace vesh::app {
namespace {

// One logical line of INI text: a backslash before the line break carries
// the line on, as QSettings reads it.
struct Line {
  qsizetype begin = 0;
  qsizetype end = 0;      // after the line break, if any
  qsizetype textEnd = 0;  // before it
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
  if (begin < ini.size()) lines.append({begin, ini.size(), ini.size()});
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

// QSettings' escaping of text in an INI value.
QByteArray escapedText(const QString& text) {
  QByteArray out;
  bool needsQuotes = false;
  bool escapeNextIfHex = false;
  for (const QChar qc : text) {
    const char16_t c = qc.unicode();
    if (c == ';' || c == ',' || c == '=') needsQuotes = true;
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (escapeNextIfHex && hex) {
      out += "\\x" + QByteArray::number(c, 16);
      continue;
    }
    escapeNextIfHex = false;
    switch (c) {
      case '\0': out += "\\0"; escapeNextIfHex = true; break;
      case '\a': out += "\\a"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\v': out += "\\v"; break;
      case '"':
      case '\\':
        out += '\\';
        out += char(c);
        break;
      default:
        if (c <= 0x1F) {
          out += "\\x" + QByteArray::number(c, 16);
          escapeNextIfHex = true;
        } else {
          out += QString(qc).toUtf8();
        }
    }
  }
  if (needsQuotes || (!out.isEmpty() && (out.front() == ' ' || out.back() == ' '))) out = '"' + out + '"';
  return out;
}

}  // namespace

QByteArray iniValueText(const QVariant& value) {
  switch (value.typeId()) {
    case QMetaType::UnknownType:
      return "@Invalid()";
    case QMetaType::Bool:
      return value.toBool() ? "true" : "false";
    case QMetaType::Int:
    case QMetaType::LongLong:
      return QByteArray::number(value.toLongLong());
    case QMetaType::UInt:
    case QMetaType::ULongLong:
      return QByteArray::number(value.toULongLong());
    case QMetaType::Double:
      return QByteArray::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    default: {
      // Text, surrogates escaped the way QSettings keeps them apart from its
      // own @-forms.
      QString text = value.toString();
      if (text.startsWith(u'@')) text.prepend(u'@');
      return escapedText(text);
    }
  }
}

QByteArray withChanges(const QByteArray& ini, const QList<SettingsChange>& changes) {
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
    if (wanted[name] && !lastLine.contains(name)) added += name + '=' + iniValueText(*wanted[name]) + newline;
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
      text = text.left(valueStart) + iniValueText(*value) + (ending.isEmpty() ? newline : ending);
    }
    out += text;
    if (i == insertAfter && !added.isEmpty()) {
      if (!out.endsWith('\n') && !out.endsWith('\r')) out += newline;
      out += added;
    }
  }
  return out;
}

std::optional<QByteArray> writtenValue(const QByteArray& ini, const QString& key) {
  const QList<Line> lines = splitLines(ini);
  const QList<Parsed> parsed = parse(ini, lines);
  const QByteArray name = key.toUtf8();
  std::optional<QByteArray> found;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    if (parsed[i].kind != Kind::Key || !parsed[i].topLevel || parsed[i].key != name) continue;
    const QByteArray text = ini.mid(lines[i].begin, lines[i].textEnd - lines[i].begin);
    found = text.mid(text.indexOf('=') + 1).trimmed();
  }
  return found;
}

std::expected<void, QString> changeSettingsFile(const QString& path, const QList<SettingsChange>& changes) {
  QByteArray before;
  QFile current(path);
  if (current.exists()) {
    if (!current.open(QIODevice::ReadOnly)) return std::unexpected(current.errorString());
    before = current.readAll();
    current.close();
  } else if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
    return std::unexpected(QStringLiteral("cannot make the folder %1").arg(QFileInfo(path).absolutePath()));
  }
  const QByteArray after = withChanges(before, changes);
  if (after == before && current.exists()) return {};
  const QDateTime modified = QFileInfo(path).lastModified();
  // A new file beside it, renamed over it: never half written, and the
  // file's mode carries over.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(after) != after.size() || !file.commit())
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
