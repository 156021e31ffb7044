// Preferences over a real INI file: reading every kind of stored value,
// writing on every assignment, notifying only on change, the endpoint
// precedence and the palette seam.
#include "app/config.h"
#include "app/model/action_store.h"
#include "app/model/preferences.h"
#include "app/model/settings_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaProperty>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QScopeGuard>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

#include <sys/stat.h>

#include <cmath>
#include <limits>

using namespace vesh::app;

namespace {

// Reads the whole file in one go. A file that cannot be opened, missing or unreadable, gives an
// empty array, so it compares equal to an empty file; the checks that need to tell these apart
// test existence separately.
QByteArray fileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Counts what the "engine" category warns of.
int engineWarnings = 0;
// Holds the text of each counted warning in order, so a case can check that the single warning
// names its key.
QStringList engineWarningTexts;
// Message handler for the cases that count warnings. Only QtWarningMsg in the category named
// exactly "engine" is counted. Nothing is passed on to the previous handler, so while it is
// installed every other message is dropped. The cases install it around the code under test and
// put the previous handler back afterwards.
void countEngineWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type != QtWarningMsg || !context.category || QByteArray(context.category) != "engine") return;
  ++engineWarnings;
  engineWarningTexts.append(message);
}

// Each case works on its own numbered INI file in one temporary directory, and reads it through
// new Preferences instances. A value counts as stored only once another instance reads it back
// from disk.
class PreferencesTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  // Counts files handed out so far. init() bumps it before building the name, so the first case
  // runs on vesh-agent-1.conf, the next on vesh-agent-2.conf, and so on, and no two cases or data
  // rows share a name.
  int files_ = 0;
  // A fresh file for every case: QSettings caches what it read per file name.
  QString path_;
  // The current case's file. readingAllowRules moves path_ to a new name partway through, so
  // helpers must call this rather than keep an earlier copy.
  QString path() const { return path_; }

  // Truncates the file and writes a "[General]" header, the given lines and one final line feed. A
  // case's hand-written line therefore always has a line break after it, which the checks for "\n"
  // + line + "\n" rely on.
  void writeIni(const QByteArray& lines) {
    QFile file(path());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("[General]\n" + lines + "\n");
  }

  // A new Preferences over its own INI QSettings on path(). Separate calls share nothing in
  // memory, so a second open() sees only what the first has flushed or written when it was
  // destroyed.
  std::unique_ptr<Preferences> open() {
    return std::make_unique<Preferences>(std::make_unique<QSettings>(path(), QSettings::IniFormat));
  }

 private slots:
  // Runs before every case and every data row, giving each one a fresh file name, because
  // QSettings caches what it read per file name.
  void init() { path_ = dir_.filePath(QStringLiteral("vesh-agent-%1.conf").arg(++files_)); }

  // The palette selector is static. It is set before construction so it catches the palette chosen
  // when the instance is built, and it is cleared at once so that the lambda, which captures the
  // local by reference, is never called after this case returns.
  void anEmptyStoreGivesTheDefaults() {
    std::optional<Appearance> palette;
    Preferences::setPaletteSelector([&](Appearance a) { palette = a; });
    auto p = open();
    Preferences::setPaletteSelector(nullptr);
    QCOMPARE(p->volume(), 1.0);
    QCOMPARE(p->appearance(), Appearance::Classic);
    QCOMPARE(p->muted(), false);
    QCOMPARE(p->voice(), NarratorVoice::Lauren);
    QCOMPARE(p->voiceSpeed(), 1.0);
    QVERIFY(p->speakApprovals() && p->speakSummaries() && p->speakStops());
    QVERIFY(p->notchEnabled() && p->notchExpandOnHover() && p->notchOpenOnApproval());
    QVERIFY(p->showMenuBarIcon());
    QCOMPARE(p->claudeFiveHourLimit(), 0);
    QCOMPARE(p->claudeWeeklyLimit(), 0);
    QVERIFY(p->notifyOnPermission());
    QVERIFY(!p->notifyOnFinish());
    QVERIFY(p->approveFromNotch());
    QVERIFY(p->allowRules().isEmpty());
    QCOMPARE(palette, std::optional(Appearance::Classic));
  }

  // INI keeps every value as text: a value reads as its kind when it is the
  // text QSettings itself writes for that kind, else as the default.
  void readingStoredValues_data() {
    // One INI line, the Q_PROPERTY it should feed, and the exact QVariant expected, type included.
    // A double property must come back as 1.0, not as the integer 1.
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QVariant>("expected");
    QTest::newRow("volume 0.5") << QByteArray("volume=0.5") << QByteArray("volume") << QVariant(0.5);
    QTest::newRow("volume integer") << QByteArray("volume=1") << QByteArray("volume") << QVariant(1.0);
    QTest::newRow("volume words") << QByteArray("volume=loud") << QByteArray("volume") << QVariant(1.0);
    QTest::newRow("volume nan") << QByteArray("volume=nan") << QByteArray("volume") << QVariant(1.0);
    QTest::newRow("muted true") << QByteArray("muted=true") << QByteArray("muted") << QVariant(true);
    // "1" and "yes" are not the text QSettings writes for a bool, so muted falls to its default,
    // false.
    QTest::newRow("muted 1") << QByteArray("muted=1") << QByteArray("muted") << QVariant(false);
    QTest::newRow("muted yes") << QByteArray("muted=yes") << QByteArray("muted") << QVariant(false);
    QTest::newRow("notch false") << QByteArray("notchEnabled=false") << QByteArray("notchEnabled") << QVariant(false);
    QTest::newRow("notch maybe") << QByteArray("notchEnabled=maybe") << QByteArray("notchEnabled") << QVariant(true);
    QTest::newRow("finish true") << QByteArray("notifyOnFinish=true") << QByteArray("notifyOnFinish")
                                 << QVariant(true);
    // QSettings reads an unquoted comma as a string list, and a list is no bool, so the default
    // true stays.
    QTest::newRow("tray icon list") << QByteArray("showMenuBarIcon=false, true") << QByteArray("showMenuBarIcon")
                                    << QVariant(true);
    QTest::newRow("voice hope") << QByteArray("voice=hope") << QByteArray("voice")
                                << QVariant::fromValue(NarratorVoice::Hope);
    QTest::newRow("voice adam") << QByteArray("voice=adam") << QByteArray("voice")
                                << QVariant::fromValue(NarratorVoice::Adam);
    // Voice names match case-sensitively and whole. "Hope", "hope " with a blank and a comma list
    // each fall back to Lauren.
    QTest::newRow("voice other case") << QByteArray("voice=Hope") << QByteArray("voice")
                                      << QVariant::fromValue(NarratorVoice::Lauren);
    QTest::newRow("voice trailing blank") << QByteArray("voice=\"hope \"") << QByteArray("voice")
                                          << QVariant::fromValue(NarratorVoice::Lauren);
    QTest::newRow("voice vendor id") << QByteArray("voice=uYXf8XasLslADfZ2MB4u") << QByteArray("voice")
                                     << QVariant::fromValue(NarratorVoice::Lauren);
    QTest::newRow("voice list") << QByteArray("voice=hope, adam") << QByteArray("voice")
                                << QVariant::fromValue(NarratorVoice::Lauren);
    QTest::newRow("appearance plum") << QByteArray("appearance=plum") << QByteArray("appearance")
                                     << QVariant::fromValue(Appearance::Plum);
    QTest::newRow("appearance dark") << QByteArray("appearance=dark") << QByteArray("appearance")
                                     << QVariant::fromValue(Appearance::Classic);
    // Limits are qint64 properties. A negative number is kept as it is; a fraction or a word gives
    // the default 0.
    QTest::newRow("limit") << QByteArray("claudeFiveHourLimit=5000000") << QByteArray("claudeFiveHourLimit")
                           << QVariant(qint64(5000000));
    QTest::newRow("limit negative kept") << QByteArray("claudeWeeklyLimit=-3") << QByteArray("claudeWeeklyLimit")
                                         << QVariant(qint64(-3));
    QTest::newRow("limit fraction") << QByteArray("claudeWeeklyLimit=1.5") << QByteArray("claudeWeeklyLimit")
                                    << QVariant(qint64(0));
    QTest::newRow("limit words") << QByteArray("claudeWeeklyLimit=lots") << QByteArray("claudeWeeklyLimit")
                                 << QVariant(qint64(0));
  }

  // property() goes through the meta-object, so the row's name must be a declared property. An
  // unknown name would yield an invalid QVariant and fail the compare.
  void readingStoredValues() {
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, property);
    QFETCH(QVariant, expected);
    writeIni(line);
    auto p = open();
    QCOMPARE(p->property(property.constData()), expected);
  }

  // Numbers from the file are held to the sliders' ranges (a volume of 50
  // would show as 5000 %, a speed of 1e-12 asks the stretcher for terabytes);
  // not numbers at all give the default. The file keeps what was written.
  void numbersReadAreHeldToTheSliders_data() {
    // Each text carries two expectations: volume held to 0.1–1.0 and voiceSpeed held to 0.7–1.2,
    // each with a default of 1.0. For example "50" gives volume 1.0 and speed 1.2, "0.85" lies
    // inside both ranges and is kept, and "nan" gives both defaults.
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<double>("expected");
    const struct {
      const char* text;
      double volume, speed;
    } rows[] = {
        {"1e-12", 0.1, 0.7}, {"0.01", 0.1, 0.7}, {"0", 0.1, 0.7},     {"-1", 0.1, 0.7},
        {"50", 1.0, 1.2},    {"1e308", 1.0, 1.2}, {"nan", 1.0, 1.0},  {"inf", 1.0, 1.2},
        {"-inf", 0.1, 0.7},  {"0.5", 0.5, 0.7},   {"0.85", 0.85, 0.85}, {"1.1", 1.0, 1.1},
        {"1e400", 1.0, 1.2}, {"-1e400", 0.1, 0.7}, {"1e-400", 0.1, 0.7},
    };
    // Each text becomes two rows, one per key, so both clamps are tested on the same inputs.
    for (const auto& row : rows) {
      QTest::addRow("volume %s", row.text) << QByteArray("volume") << QByteArray(row.text) << row.volume;
      QTest::addRow("voiceSpeed %s", row.text) << QByteArray("voiceSpeed") << QByteArray(row.text) << row.speed;
    }
  }
  void numbersReadAreHeldToTheSliders() {
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, text);
    QFETCH(double, expected);
    writeIni(key + '=' + text);
    // Taken before any write, to prove the file really was rewritten (for muted) while this key's
    // own text survived.
    const QByteArray before = fileBytes(path());
    {
      auto p = open();
      QCOMPARE(p->property(key.constData()).toDouble(), expected);
      // Writing a different key makes Preferences rewrite the file. The clamped value must not be
      // written back in place of the user's text.
      p->setMuted(true);  // another key written: this one stays as written
    }
    // writtenValue pulls the raw text stored for the key out of the file bytes. It must still
    // equal what was hand-written, for example "50", not "1".
    QCOMPARE(writtenValue(fileBytes(path()), QString::fromLatin1(key)), std::optional(text));
    QVERIFY(fileBytes(path()) != before);
    // So do assignments from anywhere; one that is not a number changes nothing.
    auto p = open();
    // The text's own number, NaN, one far too small and one far too large. NaN must leave the
    // current value as it is; every other value must land inside the key's range. For example
    // 1e-12 becomes 0.1 for volume and 0.7 for speed.
    for (const double assigned : {text.toDouble(), std::nan(""), 1e-12, 50.0}) {
      const double current = p->property(key.constData()).toDouble();
      QVERIFY(p->setProperty(key.constData(), assigned));
      const double now = p->property(key.constData()).toDouble();
      if (std::isnan(assigned)) QCOMPARE(now, current);
      else QVERIFY2(key == "volume" ? now >= 0.1 && now <= 1.0 : now >= 0.7 && now <= 1.2, qPrintable(QString::number(now)));
    }
  }

  // Hand-written numbers: past an end of the range, however far (past what a
  // double holds, infinite), the nearer end, without a word; not a number at
  // all, the default, named once in the log, and its line kept beside the
  // file when the application replaces it. Until then the text stays.
  void handWrittenNumbers_data() {
    // "named" is true when the text is not a number at all. Such a value must cause exactly one
    // engine warning containing the key, and its line must be kept in a side file once replaced.
    // Out-of-range numbers are clamped silently.
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QVariant>("expected");
    QTest::addColumn<bool>("named");
    const struct {
      const char* text;
      double speed;
      bool named;
    } speeds[] = {
        {"inf", 1.2, false},    {"-inf", 0.7, false},   {"+inf", 1.2, false}, {"INF", 1.2, false},
        {"1e400", 1.2, false},  {"-1e400", 0.7, false}, {"1e-400", 0.7, false}, {"-1e-400", 0.7, false},
        {"1.15", 1.15, false},  {"nan", 1.0, true},     {"-nan", 1.0, true},  {"abc", 1.0, true},
        {"", 1.0, true},        {"1.1, 1.2", 1.0, true}, {"0x1p0", 1.0, true}, {"1e", 1.0, true},
    };
    // The speed rows: infinities and overflow to the nearer end of the range, underflow such as
    // 1e-400 to the low end 0.7, and anything unparsable (hex float, a bare "1e", a list, empty)
    // to 1.0 with a warning.
    for (const auto& row : speeds)
      QTest::addRow("voiceSpeed '%s'", row.text) << QByteArray("voiceSpeed") << QByteArray(row.text)
                                                 << QVariant(row.speed) << row.named;
    const struct {
      const char* text;
      double volume;
      bool named;
    } volumes[] = {
        {"inf", 1.0, false}, {"-inf", 0.1, false}, {"1e400", 1.0, false}, {"-1e400", 0.1, false},
        {"0.25", 0.25, false}, {"nan", 1.0, true}, {"abc", 1.0, true},   {"loud", 1.0, true},
    };
    // Volume rows follow the same rule with their own range of 0.1–1.0.
    for (const auto& row : volumes)
      QTest::addRow("volume '%s'", row.text) << QByteArray("volume") << QByteArray(row.text) << QVariant(row.volume)
                                             << row.named;
    // Integer limits saturate at the qint64 range instead of wrapping. "99999999999999999999"
    // reads as kMax and its negative as kMin, while "1e6" is accepted as 1000000.
    constexpr qint64 kMax = std::numeric_limits<qint64>::max(), kMin = std::numeric_limits<qint64>::min();
    const struct {
      const char* key;
      const char* text;
      qint64 limit;
      bool named;
    } limits[] = {
        {"claudeFiveHourLimit", "5000", 5000, false},
        {"claudeFiveHourLimit", "1e6", 1000000, false},
        {"claudeFiveHourLimit", "9223372036854775807", kMax, false},
        {"claudeFiveHourLimit", "99999999999999999999", kMax, false},
        {"claudeFiveHourLimit", "-99999999999999999999", kMin, false},
        {"claudeFiveHourLimit", "1e400", kMax, false},
        {"claudeFiveHourLimit", "inf", kMax, false},
        {"claudeWeeklyLimit", "-inf", kMin, false},
        {"claudeWeeklyLimit", "-1e400", kMin, false},
        {"claudeWeeklyLimit", "1.5", 0, true},
        {"claudeWeeklyLimit", "nan", 0, true},
        {"claudeWeeklyLimit", "lots", 0, true},
    };
    // The row name is the key plus the quoted text, since both keys appear among the limit rows.
    for (const auto& row : limits)
      QTest::addRow("%s '%s'", row.key, row.text) << QByteArray(row.key) << QByteArray(row.text)
                                                  << QVariant(row.limit) << row.named;
  }
  // Reads a hand-written value, checks the warning count, then replaces the value and checks where
  // the old line ends up.
  void handWrittenNumbers() {
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, text);
    QFETCH(QVariant, expected);
    QFETCH(bool, named);
    const QByteArray line = key + '=' + text;
    // A muted line comes first, so the key under test sits between two line breaks and setMuted
    // later rewrites a different line.
    writeIni("muted=false\n" + line);
    // The side file where an unusable hand-written line is saved. It is computed before anything
    // runs so its absence can be checked afterwards.
    const QString kept = keptTextPath(path(), QString::fromLatin1(key));
    engineWarnings = 0;
    engineWarningTexts.clear();
    // Counting covers both construction and replacement. The guard puts the old handler back if a
    // failed check returns early.
    const QtMessageHandler previous = qInstallMessageHandler(countEngineWarnings);
    auto restore = qScopeGuard([previous] { qInstallMessageHandler(previous); });
    {
      auto p = open();
      QCOMPARE(p->property(key.constData()), expected);
      // The warning is given while reading, at construction: one for an unusable text and none for
      // a clamped number.
      QCOMPARE(engineWarnings, named ? 1 : 0);
      if (named) QVERIFY2(engineWarningTexts[0].contains(" " + key + " "), qPrintable(engineWarningTexts[0]));
      p->setMuted(true);
      // After another key is written and flushed, the original line is still in the file byte for
      // byte.
      p->flush();
      QVERIFY(fileBytes(path()).contains("\n" + line + "\n"));
      // The application's own value replaces it; one it could not use is kept.
      QVERIFY(p->setProperty(key.constData(), expected.typeId() == QMetaType::Double ? QVariant(0.8)
                                                                                     : QVariant(qint64(7))));
    }
    // Replacing the value and destroying the instance adds no second warning.
    QCOMPARE(engineWarnings, named ? 1 : 0);
    // The handler is restored by hand before the final checks, so any later failure messages reach
    // the test log.
    restore.dismiss();
    qInstallMessageHandler(previous);
    // The application's own value has replaced the hand-written line.
    QVERIFY(!fileBytes(path()).contains("\n" + line + "\n"));
    // Only an unusable text is saved aside. A clamped number is simply overwritten.
    QCOMPARE(QFile::exists(kept), named);
    // The side file holds the original line followed by one line feed.
    if (named) QCOMPARE(fileBytes(kept), line + "\n");
  }

  // Stored JSON lists of rules, each flattened to "tool|pattern" for comparison.
  void readingAllowRules_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QStringList>("expected");  // "tool|pattern"
    QTest::newRow("two rules") << QByteArray("[{\"tool\":\"Bash\",\"pattern\":\"npm test\"},{\"tool\":\"Edit\",\"pattern\":\"src/**\"}]")
                               << QStringList{"Bash|npm test", "Edit|src/**"};
    QTest::newRow("any order, other members")
        << QByteArray("[{\"pattern\":\"ls\",\"extra\":1,\"tool\":\"Bash\"}]") << QStringList{"Bash|ls"};
    QTest::newRow("empty array") << QByteArray("[]") << QStringList{};
    // One element without a pattern voids the whole list, including its valid elements, rather
    // than just dropping that element.
    QTest::newRow("one without pattern")
        << QByteArray("[{\"tool\":\"Bash\",\"pattern\":\"a\"},{\"tool\":\"Bash\",\"pattern\":\"b\"},{\"tool\":\"Edit\"}]")
        << QStringList{};
    QTest::newRow("pattern not text") << QByteArray("[{\"tool\":\"Bash\",\"pattern\":3}]") << QStringList{};
    QTest::newRow("element not an object") << QByteArray("[{\"tool\":\"Bash\",\"pattern\":\"a\"},\"Edit\"]")
                                           << QStringList{};
    QTest::newRow("an object, not a list") << QByteArray("{\"tool\":\"Bash\",\"pattern\":\"a\"}") << QStringList{};
    QTest::newRow("not JSON") << QByteArray("[{tool:Bash}") << QStringList{};
  }

  // The same JSON is read twice: first as QSettings stores a string (quoted and escaped), then as
  // a person would type it raw. Both must give the same rules.
  void readingAllowRules() {
    QFETCH(QByteArray, json);
    QFETCH(QStringList, expected);
    {
      // The scope makes QSettings write to disk on destruction before open() reads the file.
      QSettings settings(path(), QSettings::IniFormat);
      settings.setValue("allowRules", QString::fromUtf8(json));
    }
    auto p = open();
    QStringList got;
    for (const auto& rule : p->allowRules()) got << rule.tool + '|' + rule.pattern;
    QCOMPARE(got, expected);
    // Reading never rewrites what is stored.
    QCOMPARE(QSettings(path(), QSettings::IniFormat).value("allowRules").toString(), QString::fromUtf8(json));

    // The same list written by hand as plain JSON reads the same.
    path_ += QStringLiteral(".hand.conf");
    // A new file name, since QSettings would otherwise serve its cached reading of the old name.
    // writeIni puts the JSON after the equals sign unquoted.
    writeIni("allowRules=" + json);
    got.clear();
    for (const auto& rule : open()->allowRules()) got << rule.tool + '|' + rule.pattern;
    QCOMPARE(got, expected);
  }

  // The documented file, and the one earlier builds wrote moved to its name
  // once; the old name is never read again.
  void theSettingsFile() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/vesh-agent";
    QCOMPARE(Preferences::settingsPath(), folder + "/vesh-agent.conf");
    QVERIFY(QDir().mkpath(folder));
    QFile::remove(folder + "/vesh-agent.conf");
    auto writeFile = [](const QString& file, const QByteArray& text) {
      QFile out(file);
      QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
      out.write(text);
    };
    // The old-named file, with values that differ from the defaults so that reading them is
    // visible.
    writeFile(folder + "/vesh-agent.ini", "[General]\nmuted=true\nvoice=adam\n");
    {
      Preferences p;
      QVERIFY(p.muted());
      QCOMPARE(p.voice(), NarratorVoice::Adam);
      // A write through the instance, expected to land in the documented file.
      p.setVolume(0.5);
    }
    // After the first run the old file is gone and its values live under the new name.
    QVERIFY(!QFileInfo::exists(folder + "/vesh-agent.ini"));
    QCOMPARE(QSettings(folder + "/vesh-agent.conf", QSettings::IniFormat).value("voice").toString(), "adam");

    // A second old-named file contradicting muted must now be ignored: muted stays true, read from
    // the documented file.
    writeFile(folder + "/vesh-agent.ini", "[General]\nmuted=false\n");
    {
      // A value set by hand in the documented file is the one read.
      QSettings(folder + "/vesh-agent.conf", QSettings::IniFormat).setValue("voice", "hope");
      Preferences p;
      QVERIFY(p.muted());
      QCOMPARE(p.voice(), NarratorVoice::Hope);
      QCOMPARE(p.volume(), 0.5);
    }
    // This time the old file is left untouched, which shows the move happened once. It is removed
    // here to leave the folder clean.
    QVERIFY(QFileInfo::exists(folder + "/vesh-agent.ini"));
    QFile::remove(folder + "/vesh-agent.ini");
  }

  // A file the user made read-only stays exactly as it was; the change holds
  // for this run and the log says why. A writable file keeps its mode.
  void fileModes_data() {
    // "mode" is the octal permission set on the file; "written" says whether a change may reach
    // it. 0464 is read-only for the owner even though the group may write.
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("written");
    QTest::newRow("read-only") << 0444 << false;
    QTest::newRow("read-only for the owner") << 0464 << false;
    QTest::newRow("private") << 0600 << true;
    QTest::newRow("shared") << 0644 << true;
  }
  void fileModes() {
    QFETCH(int, mode);
    QFETCH(bool, written);
    // An actions value with a comma inside a JSON string, to check that loading still works when
    // the file cannot be written.
    writeIni("muted=false\nactions=[{\"name\":\"a, b\"}]");
    // The mode is set before Preferences opens the file.
    QVERIFY(::chmod(QFile::encodeName(path()).constData(), mode) == 0);
    auto contents = [this] {
      QFile file(path());
      return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    // Keeps the permission, setuid, setgid and sticky bits of st_mode, to compare with the mode
    // that was set.
    auto modeOf = [this] {
      struct stat info {};
      ::stat(QFile::encodeName(path()).constData(), &info);
      return int(info.st_mode & 07777);
    };
    const QByteArray before = contents();
    // For the read-only modes the warning text is expected and checked by QTest.
    if (!written) QTest::ignoreMessage(QtWarningMsg, QRegularExpression("is read-only: it is left unchanged"));
    {
      auto p = open();
      // In memory the change holds for this run whether or not the file accepted it.
      p->setMuted(true);
      QVERIFY(p->muted());
      QVERIFY(p->value("muted").toBool());
      QCOMPARE(p->load("actions"), std::optional<QJsonValue>(QJsonArray{QJsonObject{{"name", "a, b"}}}));
    }
    // A rewrite must keep the file's permissions; 0600 must not become 0644.
    QCOMPARE(modeOf(), mode);
    if (written) {
      QVERIFY(contents() != before);
      // A new instance reads from disk, showing whether the change was really stored.
      QCOMPARE(open()->muted(), true);
    } else {
      QCOMPARE(contents(), before);
      QCOMPARE(open()->muted(), false);
    }
  }

  // The stored list is unusable because its second rule lacks a pattern. Adding a rule replaces
  // the whole stored value instead of merging with it.
  void aBadListIsReplacedByTheNextRuleAdded() {
    {
      QSettings settings(path(), QSettings::IniFormat);
      settings.setValue("allowRules", "[{\"tool\":\"Bash\",\"pattern\":\"a\"},{\"tool\":\"Edit\"}]");
    }
    auto p = open();
    p->setAllowRules({{"Bash", "git status"}});
    p->flush();
    QCOMPARE(QSettings(path(), QSettings::IniFormat).value("allowRules").toString(),
             QStringLiteral("[{\"tool\":\"Bash\",\"pattern\":\"git status\"}]"));
  }

  // Patterns with quotes, commas, backslashes, non-ASCII text, an empty pattern and invisible or
  // direction-changing characters must be written by one instance and read back equal by another.
  void allowRulesSurviveTheFile() {
    const QList<AllowRuleItem> rules{{"Bash", "echo \"a, b\" = \\x ; [1]"},
                                     {"Edit", "src/über/**"},
                                     {"Read", ""},
                                     {"Bash", "git commit -m \"🎉 release\""},
                                     {"Bash", "echo 𝄞\u200B\u202E ; \\"}};
    open()->setAllowRules(rules);
    QCOMPARE(open()->allowRules(), rules);
    // A rule's id is its tool, one blank, then its pattern unchanged.
    QCOMPARE(rules[0].id(), QStringLiteral("Bash echo \"a, b\" = \\x ; [1]"));
  }

  // Every writable setting: assigning the current value writes the key and
  // notifies nobody; a new value writes, notifies once and reads back.
  void assignmentWritesAlwaysAndNotifiesOnChange() {
    // Walks every property the class declares itself (from propertyOffset, so QObject's own are
    // skipped) and checks each writable one the same way.
    auto p = open();
    const QMetaObject* meta = p->metaObject();
    int checked = 0;
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
      const QMetaProperty property = meta->property(i);
      if (!property.isWritable()) continue;
      const QByteArray name = property.name();
      QSignalSpy spy(p.get(), property.notifySignal());
      const QVariant current = property.read(p.get());

      // The key is removed and flushed first, so finding it in the file afterwards proves that
      // assigning the unchanged value still writes it.
      p->remove(QString::fromLatin1(name));
      p->flush();
      QVERIFY2(!QSettings(path(), QSettings::IniFormat).contains(QString::fromLatin1(name)), name);
      QVERIFY2(property.write(p.get(), current), name);
      p->flush();
      QVERIFY2(QSettings(path(), QSettings::IniFormat).contains(QString::fromLatin1(name)), name);
      // Assigning the current value fires no notify signal.
      QCOMPARE(spy.count(), 0);

      QVariant changed;
      switch (current.typeId()) {
        case QMetaType::Bool: changed = !current.toBool(); break;
        // 0.25 less than the value read; from the default 1.0 that gives 0.75, inside both the
        // volume and the speed ranges, so the value is not clamped back.
        case QMetaType::Double: changed = current.toDouble() - 0.25; break;  // inside the sliders' ranges
        case QMetaType::LongLong: changed = current.toLongLong() + 7; break;
        default:
          if (current.canConvert<QList<AllowRuleItem>>()) {
            changed = QVariant::fromValue(QList<AllowRuleItem>{{"Bash", "make"}});
          } else {  // an enum: its next value
            // The enum's integer plus one, converted back to the enum type. If the conversion
            // fails the case fails, rather than writing an integer.
            QVariant next(current.toInt() + 1);
            QVERIFY(next.convert(current.metaType()));
            changed = next;
          }
      }
      QVERIFY2(property.write(p.get(), changed), name);
      QCOMPARE(spy.count(), 1);
      p->flush();
      auto again = open();
      // A new instance reading from disk must agree with the writer and differ from the value at
      // the start.
      QCOMPARE(property.read(again.get()), property.read(p.get()));
      QVERIFY2(property.read(again.get()) != current, name);
      ++checked;
    }
    // The number of writable properties exercised; adding or removing one must change this count.
    QCOMPARE(checked, 18);
  }

  // The palette selector must run before appearance reaches the file. Inside the callback the file
  // is read to see what was stored at that moment.
  void thePaletteSwitchesBeforeTheKeyIsWritten() {
    auto p = open();
    QString storedWhenSelected = QStringLiteral("unset");
    std::optional<Appearance> selected;
    Preferences::setPaletteSelector([&](Appearance a) {
      selected = a;
      storedWhenSelected = QSettings(path(), QSettings::IniFormat).value("appearance").toString();
    });
    p->setAppearance(Appearance::Plum);
    Preferences::setPaletteSelector(nullptr);
    p->flush();
    QCOMPARE(selected, std::optional(Appearance::Plum));
    // The key is still absent during the callback, and an absent key reads as an empty string.
    QCOMPARE(storedWhenSelected, QString());
    QCOMPARE(QSettings(path(), QSettings::IniFormat).value("appearance").toString(), QStringLiteral("plum"));
  }

  // Inputs to the pure precedence function: the environment value, the stored QVariant, whether a
  // built-in endpoint is defined, that built-in value, and the expected result.
  void endpointPrecedence_data() {
    QTest::addColumn<QString>("environment");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<bool>("defined");
    QTest::addColumn<QString>("builtIn");
    QTest::addColumn<QString>("expected");
    const QString fallback = QStringLiteral("http://127.0.0.1:8787");
    const QString api = QStringLiteral("https://api.example");
    // Precedence as the rows show it: a non-empty environment, then a non-empty stored text, then
    // the built-in value if it is defined (even when empty), else the fallback.
    QTest::newRow("nothing") << QString() << QVariant() << false << QString() << fallback;
    QTest::newRow("empty setting, nothing built in") << QString() << QVariant(QString()) << false << QString()
                                                     << fallback;
    QTest::newRow("empty setting, built in") << QString() << QVariant(QString()) << true << api << api;
    // A built-in defined as empty is returned as empty, not replaced by the fallback.
    QTest::newRow("built in empty") << QString() << QVariant() << true << QString() << QString();
    QTest::newRow("setting wins") << QString() << QVariant(QStringLiteral("http://127.0.0.1:9000")) << true << api
                                  << QStringLiteral("http://127.0.0.1:9000");
    // A stored value that is not a string is ignored, as if absent.
    QTest::newRow("setting not text") << QString() << QVariant(QStringList{"a", "b"}) << false << QString()
                                      << fallback;
    QTest::newRow("environment wins over the file")
        << QStringLiteral("http://127.0.0.1:4000") << QVariant(QStringLiteral("http://127.0.0.1:9000")) << true << api
        << QStringLiteral("http://127.0.0.1:4000");
    QTest::newRow("empty environment falls through") << QString() << QVariant(QStringLiteral("http://127.0.0.1:9000"))
                                                     << false << QString() << QStringLiteral("http://127.0.0.1:9000");
  }

  void endpointPrecedence() {
    QFETCH(QString, environment);
    QFETCH(QVariant, stored);
    QFETCH(bool, defined);
    QFETCH(QString, builtIn);
    QFETCH(QString, expected);
    QCOMPARE(Preferences::endpointSetting(environment, stored, defined, builtIn, QStringLiteral("http://127.0.0.1:8787")),
             expected);
  }

  // Endpoints are not cached: each call reads the stored value and the environment again.
  void endpointsAreReadFromTheFileOnEveryRead() {
    auto p = open();
    // The expected built-in depends on the build configuration, so the case holds with or without
    // it.
    const QString built = vesh::config::kApiBaseUrlDefined ? QString::fromUtf8(vesh::config::kApiBaseUrl)
                                                           : QStringLiteral("http://127.0.0.1:8787");
    QCOMPARE(p->apiBaseURL(), built);
    // An empty stored endpoint falls through to the built-in.
    p->setValue("apiBaseURL", "");
    QCOMPARE(p->apiBaseURL(), built);
    p->setValue("apiBaseURL", "http://127.0.0.1:1234");
    p->setValue("supabaseKey", "key");
    QCOMPARE(p->apiBaseURL(), QStringLiteral("http://127.0.0.1:1234"));
    QCOMPARE(p->supabaseKey(), QStringLiteral("key"));
    // A run pointed at a stand-in: the environment, read on every read too.
    qputenv("VESHAGENT_API_BASE_URL", "http://127.0.0.1:4000");
    qputenv("VESHAGENT_SUPABASE_URL", "http://127.0.0.1:4001");
    qputenv("VESHAGENT_SUPABASE_KEY", "standin-key");
    // Unsets the variables even if a check fails, so later cases do not see this case's endpoints.
    const auto environment = qScopeGuard([] {
      qunsetenv("VESHAGENT_API_BASE_URL");
      qunsetenv("VESHAGENT_SUPABASE_URL");
      qunsetenv("VESHAGENT_SUPABASE_KEY");
    });
    QCOMPARE(p->apiBaseURL(), QStringLiteral("http://127.0.0.1:4000"));
    QCOMPARE(p->supabaseURL(), QStringLiteral("http://127.0.0.1:4001"));
    QCOMPARE(p->supabaseKey(), QStringLiteral("standin-key"));
  }

  // The writer's text for each kind of value is the text QSettings itself
  // writes, so that QSettings reads back what was meant.
  void valuesAreWrittenAsQSettingsWritesThem_data() {
    // Values of every kind that Preferences stores, plus strings whose INI form needs quoting,
    // escaping or non-ASCII handling.
    QTest::addColumn<QVariant>("value");
    QTest::newRow("true") << QVariant(true);
    QTest::newRow("false") << QVariant(false);
    QTest::newRow("int") << QVariant(42);
    QTest::newRow("long") << QVariant(qint64(5'000'000'000));
    QTest::newRow("negative") << QVariant(qint64(-3));
    QTest::newRow("half") << QVariant(0.5);
    QTest::newRow("whole double") << QVariant(1.0);
    QTest::newRow("long fraction") << QVariant(0.1 + 0.2);
    QTest::newRow("tiny") << QVariant(1e-7);
    QTest::newRow("huge") << QVariant(1e21);
    QTest::newRow("word") << QVariant(QStringLiteral("plum"));
    QTest::newRow("empty text") << QVariant(QString(""));
    QTest::newRow("version") << QVariant(QStringLiteral("0.1.0"));
    QTest::newRow("comma") << QVariant(QStringLiteral("a, b"));
    QTest::newRow("equals and semicolon") << QVariant(QStringLiteral("x=y;z"));
    QTest::newRow("blank at the ends") << QVariant(QStringLiteral(" lead and trail "));
    QTest::newRow("quotes and backslashes") << QVariant(QStringLiteral("say \"hi\" \\ bye"));
    QTest::newRow("controls") << QVariant(QStringLiteral("tab\tline\nend\r\x01" "f\x02z"));
    QTest::newRow("not ASCII") << QVariant(QStringLiteral("Prüfung für Zoë ✓ 日本"));
    QTest::newRow("at sign") << QVariant(QStringLiteral("@Variant(x)"));
    QTest::newRow("url") << QVariant(QStringLiteral("http://127.0.0.1:8787"));
    QTest::newRow("emoji") << QVariant(QStringLiteral("git commit -m \"🎉 release\""));
    QTest::newRow("outside the BMP") << QVariant(QStringLiteral("𝄞 𠀀 👩‍👩‍👧 🇩🇪"));
    QTest::newRow("combining marks") << QVariant(QStringLiteral("e\u0301 a\u0308\u0323 \u0915\u094D\u0937"));
    QTest::newRow("bidi and zero width") << QVariant(QStringLiteral("a\u202Eb\u202C\u200F\u200B\u200C\u200D\u2060\uFEFFc"));
    // Each control character from 0 to 0x1F followed by a letter, then DEL, NEL and the line
    // separator.
    QString controls;
    for (char16_t c = 0; c < 0x20; ++c) controls += QChar(c) + QStringLiteral("x");
    controls += QChar(0x7F);
    controls += QChar(0x85);
    controls += QChar(0x2028);
    QTest::newRow("every control character") << QVariant(controls);
    // Hex digits right after control characters check that an escape cannot swallow the characters
    // that follow it.
    QTest::newRow("hex digits after controls") << QVariant(QStringLiteral("\x01" "ab\x1f" "9F\0" "0"));
    QTest::newRow("separators") << QVariant(QStringLiteral(";,= a;b,c=d"));
    QTest::newRow("only blanks") << QVariant(QStringLiteral("   "));
    QTest::newRow("tabs at the ends") << QVariant(QStringLiteral("\tx\t"));
    QTest::newRow("backslash at the end") << QVariant(QStringLiteral("C:\\dir\\"));
    QTest::newRow("quote alone") << QVariant(QStringLiteral("\""));
    QTest::newRow("at sign alone") << QVariant(QStringLiteral("@"));
    const QByteArray rules = allowRulesToJson({{"Bash", "echo \"a, b\""}, {"Edit", "src/über/**"}});
    QTest::newRow("rules") << QVariant(QString::fromUtf8(rules));
  }
  void valuesAreWrittenAsQSettingsWritesThem() {
    QFETCH(QVariant, value);
    // QSettings writes the value first, so iniValueText can be compared with exactly the text
    // QSettings produced for this key.
    QSettings(path(), QSettings::IniFormat).setValue("key", value);
    QCOMPARE(iniValueText(value), writtenValue(fileBytes(path()), "key").value_or("(none)"));

    // The module's own writer, starting from no file, must produce a file byte-identical to the
    // one QSettings wrote and must read back as the same value.
    const QString mine = path() + ".mine";
    QVERIFY(changeSettingsFile(mine, {{"key", value}}).has_value());
    QCOMPARE(fileBytes(mine), fileBytes(path()));
    QCOMPARE(QSettings(mine, QSettings::IniFormat).value("key").toString(), value.toString());
  }

  // A file whose last line ends in a lone backslash, with no line break: the
  // added key is read as written, and so is the line before it.
  void aLastLineEndingInABackslash_data() {
    // Last lines that end in a backslash with no line break after them.
    QTest::addColumn<QByteArray>("last");
    QTest::newRow("after a value") << QByteArray("other=abc\\");
    QTest::newRow("after a quoted value") << QByteArray("other=\"a, b\"\\");
    QTest::newRow("after an empty value") << QByteArray("other=\\");
  }
  void aLastLineEndingInABackslash() {
    QFETCH(QByteArray, last);
    {
      QFile file(path());
      QVERIFY(file.open(QIODevice::WriteOnly));
      // Written without a final line feed, so the backslash is the file's last byte.
      file.write("[General]\nvolume=0.5\n" + last);
    }
    // Whatever QSettings makes of that line now must be what it makes of it after a key is added.
    const QVariant otherBefore = QSettings(path(), QSettings::IniFormat).value("other");
    const QString added = QStringLiteral("🎉 \"x, y\" \\");
    QVERIFY(changeSettingsFile(path(), {{"added", added}}).has_value());
    // The existing bytes are kept as a prefix; the new key is only appended.
    QVERIFY(fileBytes(path()).startsWith("[General]\nvolume=0.5\n" + last));
    QSettings settings(path(), QSettings::IniFormat);
    QCOMPARE(settings.value("added").toString(), added);
    QCOMPARE(settings.value("other"), otherBefore);
    QCOMPARE(settings.value("volume").toString(), QStringLiteral("0.5"));
  }

  // A hand-written value the application cannot use is said once, with where
  // its line will be kept; when the application then replaces it, the line is
  // in that file as written, and the settings file still reads as settings.
  void anUnusableValueIsKeptBeforeItIsReplaced_data() {
    // An unusable hand-written line and the key it belongs to.
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArray>("key");
    QTest::newRow("rules with a trailing comma")
        << QByteArray("allowRules=[{\"tool\":\"Bash\",\"pattern\":\"npm test*\"},{\"tool\":\"Edit\",\"pattern\":\"src/**\"},]")
        << QByteArray("allowRules");
    QTest::newRow("a rule without a pattern")
        << QByteArray("allowRules = [{\"tool\": \"Bash\", \"pattern\": \"🎉 *\"}, {\"tool\": \"Edit\"}]")
        << QByteArray("allowRules");
    QTest::newRow("rules as one object")
        << QByteArray("allowRules={\"tool\": \"Bash\", \"pattern\": \"make\"}") << QByteArray("allowRules");
    QTest::newRow("rules as QSettings text of bad JSON")
        << QByteArray("allowRules=\"[{\\\"tool\\\":\\\"Bash\\\"}]\"") << QByteArray("allowRules");
    QTest::newRow("actions not JSON")
        << QByteArray("actions=[{id:6f1c2b8e, name:Audit build, command:make -j4}]") << QByteArray("actions");
    QTest::newRow("actions of the wrong shape")
        << QByteArray("actions=[{\"name\": \"Audit\", \"command\": \"make\"}]") << QByteArray("actions");
  }
  // Reads the bad value, writes elsewhere, then replaces it twice, checking the warning count and
  // the side file at each step.
  void anUnusableValueIsKeptBeforeItIsReplaced() {
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, key);
    writeIni("muted=true\n" + line);
    const QString kept = keptTextPath(path(), QString::fromLatin1(key));
    // The side file must not exist before the value is replaced.
    QVERIFY(QFile::exists(kept) == false);
    engineWarnings = 0;
    const QtMessageHandler previous = qInstallMessageHandler(countEngineWarnings);
    const auto restore = qScopeGuard([previous] { qInstallMessageHandler(previous); });
    {
      auto p = open();
      // ActionStore reads actions through the same Preferences. Between the two readers, exactly
      // one warning is expected for the bad key.
      ActionStore actions(*p);
      QVERIFY(p->allowRules().isEmpty());
      QVERIFY(actions.actions().isEmpty());
      QCOMPARE(engineWarnings, 1);
      // Kept in the file until the application replaces it.
      p->setVolume(0.5);
      p->flush();
      QVERIFY(!QFile::exists(kept));
      QVERIFY(fileBytes(path()).contains("\n" + line + "\n"));
      // Two replacements: the first moves the hand-written line into the side file; the second
      // must leave that file as it is.
      if (key == "allowRules") {
        p->setAllowRules({{"Bash", "git status"}});
        p->setAllowRules({{"Bash", "git status"}, {"Read", "*"}});
      } else {
        p->save(QJsonArray{}, "actions");
        p->save(QJsonArray{QJsonObject{{"x", 1}}}, "actions");
      }
    }
    {
      auto p = open();  // the application's own value now: nothing more to say
      ActionStore actions(*p);
      // Reopening gives a warning only for actions, because {"x": 1} is no valid action; the rules
      // the application wrote read cleanly.
      QCOMPARE(engineWarnings, key == "actions" ? 2 : 1);  // {"x": 1} is no action either
    }
    // The side file holds the original line exactly once, followed by a line feed.
    QCOMPARE(fileBytes(kept), line + "\n");
    QFile::remove(kept);
    // The settings file still parses, with both the hand-written muted and the application's
    // volume.
    QSettings settings(path(), QSettings::IniFormat);
    QCOMPARE(settings.value("muted").toString(), QStringLiteral("true"));
    QCOMPARE(settings.value("volume").toString(), QStringLiteral("0.5"));
    // Kept once: what the application wrote itself is not kept again.
    if (key == "allowRules") {
      // The side file was removed above. Replacing the application's own value must not create it
      // again.
      open()->setAllowRules({});
      QVERIFY(!QFile::exists(kept));
    }
  }

  // Each change touches its own key's line in the top-level keys, and
  // QSettings then reads what was written.
  void changesInTheText_data() {
    // File bytes before, the new muted value (an invalid QVariant means remove), and the expected
    // bytes after.
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QVariant>("muted");  // none: removed
    QTest::addColumn<QByteArray>("after");
    const QVariant on(true);
    // An empty file gains a [General] header holding the key.
    QTest::newRow("empty file") << QByteArray() << on << QByteArray("[General]\nmuted=true\n");
    // A [General] section is put before an existing group, with a blank line between.
    QTest::newRow("only another group") << QByteArray("[Other]\na=1\n") << on
                                        << QByteArray("[General]\nmuted=true\n\n[Other]\na=1\n");
    // Keys above any group header are the top-level keys and are edited where they stand.
    QTest::newRow("keys before any group") << QByteArray("muted=false\n[Other]\na=1\n") << on
                                           << QByteArray("muted=true\n[Other]\na=1\n");
    // A lower-case header is kept as written and the key is added under it.
    QTest::newRow("header in lower case") << QByteArray("[general]\nvolume=1\n") << on
                                          << QByteArray("[general]\nvolume=1\nmuted=true\n");
    QTest::newRow("a header without keys") << QByteArray("[General]\n[Other]\n") << on
                                           << QByteArray("[General]\nmuted=true\n[Other]\n");
    // A missing final line break is added before the new line.
    QTest::newRow("no final line break") << QByteArray("[General]\nvolume=1") << on
                                         << QByteArray("[General]\nvolume=1\nmuted=true\n");
    // The file's CR LF line ends are reused for the new line.
    QTest::newRow("CR LF") << QByteArray("[General]\r\nvolume=1\r\n") << on
                           << QByteArray("[General]\r\nvolume=1\r\nmuted=true\r\n");
    // The spacing around the equals sign is kept; only the value changes.
    QTest::newRow("blanks around the equals sign") << QByteArray("[General]\nmuted =  false\n") << on
                                                   << QByteArray("[General]\nmuted =  true\n");
    // Of two lines for the key, only the last is changed.
    QTest::newRow("the last of two lines") << QByteArray("[General]\nmuted=false\nmuted=false\n") << on
                                           << QByteArray("[General]\nmuted=false\nmuted=true\n");
    QTest::newRow("same key in another group") << QByteArray("[Other]\nmuted=no\n[General]\nvolume=1\n") << on
                                               << QByteArray("[Other]\nmuted=no\n[General]\nvolume=1\nmuted=true\n");
    // A value continued over two lines with a backslash is replaced as one whole line.
    QTest::newRow("a carried-on line") << QByteArray("[General]\nmuted=fa\\\nlse\nvolume=1\n") << on
                                       << QByteArray("[General]\nmuted=true\nvolume=1\n");
    QTest::newRow("comments kept") << QByteArray("; mine\n[General]\n; muted=x\nvolume=1\n") << on
                                   << QByteArray("; mine\n[General]\n; muted=x\nvolume=1\nmuted=true\n");
    // Removal deletes every line of the key.
    QTest::newRow("removed, every line") << QByteArray("[General]\nmuted=false\nvolume=1\nmuted=x\n") << QVariant()
                                         << QByteArray("[General]\nvolume=1\n");
    QTest::newRow("removing what is absent") << QByteArray("[General]\nvolume=1\n") << QVariant()
                                             << QByteArray("[General]\nvolume=1\n");
  }
  void changesInTheText() {
    QFETCH(QByteArray, before);
    QFETCH(QVariant, muted);
    QFETCH(QByteArray, after);
    // Maps the invalid QVariant row to nullopt, which withChanges takes as removal.
    const std::optional<QVariant> change = muted.isValid() ? std::optional(muted) : std::nullopt;
    // "(failed)" stands for a nullopt result, so a failure shows as a mismatch instead of an empty
    // array.
    QCOMPARE(withChanges(before, {{"muted", change}}).value_or("(failed)"), after);
    QFile file(path());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(after);
    file.close();
    // The produced text must also read back through QSettings: as the string "true" (INI keeps
    // text), or as nothing once removed.
    QSettings settings(path(), QSettings::IniFormat);
    QCOMPARE(settings.value("muted"), muted.isValid() ? QVariant(QStringLiteral("true")) : QVariant());
  }

  // JSON written by hand as a person writes it stays byte for byte, whatever
  // the application writes beside it, and reads back as the same JSON at
  // every start; only the changed keys' lines differ.
  void handWrittenJsonIsKept_data() {
    // The file's line-end style, which the writer must reuse.
    QTest::addColumn<QByteArray>("newline");
    QTest::newRow("LF") << QByteArray("\n");
    QTest::newRow("CR LF") << QByteArray("\r\n");
  }
  void handWrittenJsonIsKept() {
    QFETCH(QByteArray, newline);
    const QByteArray actions =
        "actions = [{\"id\": \"6f1c2b8e-3d4a-4b5c-9e7f-0a1b2c3d4e5f\", \"name\": \"Prüfung, schnell ✓\", "
        "\"command\": \"make -j4 && echo \\\"ok; done\\\"\", \"directory\": \"/tmp/bau\"}]";
    const QByteArray rules =
        "allowRules=[ {\"tool\": \"Bash\", \"pattern\": \"npm test\"}, {\"tool\": \"Edit\", \"pattern\": \"src/**\"} ]";
    // A comment line, the header, hand-written actions with blanks around the equals sign, and
    // rules JSON with inner spacing.
    const QByteArray head = "; kept by hand" + newline + "[General]" + newline + actions + newline + rules + newline;
    // Another group with its own actions key, which no change may touch.
    const QByteArray tail = newline + "[Other]" + newline + "actions=kept" + newline;
    {
      QFile file(path());
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write(head + "muted=true" + newline + tail);
    }
    // The expected actions: the JSON text from its first "[".
    const QJsonValue json = QJsonDocument::fromJson(actions.mid(actions.indexOf('['))).array();
    const QList<AllowRuleItem> expectedRules{{"Bash", "npm test"}, {"Edit", "src/**"}};
    // Three starts in a row must each leave identical bytes. Repeated writes change only their own
    // lines and never reformat the hand-written JSON.
    for (int start = 0; start < 3; ++start) {
      auto p = open();
      QCOMPARE(p->load("actions"), std::optional(json));
      QCOMPARE(p->allowRules(), expectedRules);
      p->setMuted(false);
      p->setVolume(0.25);
      p->setVoice(NarratorVoice::Hope);
      p->setValue("lastLaunchedBuild", qint64(7));
      p->setValue("lastLaunchedVersion", "1.2.0");
      // Removing a key that is not there leaves the file unchanged.
      p->remove("claudeWeeklyLimit");
      p->flush();
      const QByteArray after = fileBytes(path());
      // New keys are appended after muted, before the blank line that precedes [Other], using the
      // file's own line ends.
      QCOMPARE(after, head + "muted=false" + newline + "volume=0.25" + newline + "voice=hope" + newline +
                          "lastLaunchedBuild=7" + newline + "lastLaunchedVersion=1.2.0" + newline + tail);
    }
    // The application's own change of the list replaces that line alone.
    open()->setAllowRules({{"Read", "*"}});
    // Replacing the rules line leaves the comment, the header and the actions line byte for byte.
    QVERIFY(fileBytes(path()).startsWith("; kept by hand" + newline + "[General]" + newline + actions + newline));
    QCOMPARE(open()->load("actions"), std::optional(json));
    QCOMPARE(open()->allowRules(), (QList<AllowRuleItem>{{"Read", "*"}}));
  }

  // A value that is not JSON is not used, is said once, and stays in the
  // file as it was written.
  void aValueThatIsNotJsonStaysAsWritten() {
    // Text that looks like JSON but has unquoted names and values, so it does not parse.
    const QByteArray line =
        "actions=[{id:6f1c2b8e-3d4a-4b5c-9e7f-0a1b2c3d4e5f, name:Audit build, command:make -j4, directory:/tmp}]";
    writeIni(line);
    engineWarnings = 0;
    const QtMessageHandler previous = qInstallMessageHandler(countEngineWarnings);
    const auto restore = qScopeGuard([previous] { qInstallMessageHandler(previous); });
    auto p = open();
    // Loaded twice, with the warning count checked afterwards, to show that the warning is given
    // once per start and not on every load.
    QCOMPARE(p->load("actions"), std::nullopt);
    QCOMPARE(p->load("actions"), std::nullopt);
    p->setMuted(true);
    p->flush();
    QCOMPARE(engineWarnings, 1);
    // The bad line stays exactly as written; the muted line is appended after it.
    QCOMPARE(fileBytes(path()), "[General]\n" + line + "\nmuted=true\n");
  }

  // A JSON round trip through the file, a bare JSON string, and what loading and saving do with
  // text that is not JSON or with an undefined value.
  void savedJsonValues() {
    auto p = open();
    QCOMPARE(p->load("actions"), std::nullopt);
    const QJsonValue actions = QJsonArray{QJsonObject{{"name", "ship, it"}, {"n", 2}}};
    p->save(actions, "actions");
    p->flush();
    QCOMPARE(open()->load("actions"), std::optional(actions));
    p->save(QJsonValue(QStringLiteral("bare")), "word");
    QCOMPARE(p->load("word"), std::optional(QJsonValue(QStringLiteral("bare"))));
    p->setValue("actions", "{not json");
    // The warning for the non-JSON text is expected on the load that follows.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("the setting actions in .* is not JSON"));
    QCOMPARE(p->load("actions"), std::nullopt);
    // Saving an undefined value removes the key, both from the instance and from the file after a
    // flush.
    p->save(QJsonValue(QJsonValue::Undefined), "word");
    p->flush();
    QVERIFY(!p->contains("word"));
    QVERIFY(!QSettings(path(), QSettings::IniFormat).contains("word"));
  }
};

}  // namespace

// A QCoreApplication without a GUI runs every private slot of the class in order, with init()
// before each.
QTEST_GUILESS_MAIN(PreferencesTest)
#include "preferences_test.moc"
