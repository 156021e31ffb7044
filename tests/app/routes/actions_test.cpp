// Saved actions read from the settings file: all or nothing.
#include "app/model/action_store.h"

#include <QFile>
#include <QJSEngine>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using vesh::app::ActionStore;
using vesh::app::Preferences;
using vesh::app::SavedAction;

namespace {

// kId1 is written in upper case and kId2 in lower case, so every read below also checks that ids
// are taken whatever their case.
const QString kId1 = "6F9619FF-8B86-D011-B42D-00C04FC964FF";
const QString kId2 = "0b2e7c1a-52f4-4d0e-9a63-3c5f7d1e2a90";

// Fills the four fields by plain substitution with no JSON escaping, so a value holding a quote
// must be passed already escaped, as the "Serve" names below do with backslash-quote.
QString action(const QString& id, const QString& name, const QString& command, const QString& directory) {
  return QStringLiteral(R"({"id":"%1","name":"%2","command":"%3","directory":"%4"})").arg(id, name, command, directory);
}

}  // namespace

// Every case gets its own settings file inside dir_, which lives as long as the test object, so
// files from earlier rows stay on disk but are never shared.
class ActionsTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;

  // A store over a settings file holding `stored` under "actions" (nothing
  // when null).
  std::unique_ptr<ActionStore> storeOver(const QVariant& stored, std::unique_ptr<Preferences>& preferences) {
    // files_ counts up from 1 on each call, so consecutive calls write "1.conf", "2.conf" and so
    // on, and no data row sees another row's setting.
    const QString path = dir_.filePath(QString("%1.conf").arg(++files_));
    {
      // The inner scope destroys this writer before Preferences opens the same path, so the value
      // is already on disk when it is read.
      QSettings settings(path, QSettings::IniFormat);
      if (!stored.isNull()) settings.setValue("actions", stored);
    }
    // The Preferences object goes back through the out parameter because the store is built over
    // it by reference; the caller must keep it alive as long as the store.
    preferences = std::make_unique<Preferences>(std::make_unique<QSettings>(path, QSettings::IniFormat));
    return std::make_unique<ActionStore>(*preferences);
  }
  int files_ = 0;

 private slots:
  void reads_data() {
    QTest::addColumn<QVariant>("stored");
    // A count of -1 marks a setting that must be rejected; reads() turns it into 0 through qMax,
    // because a rejected list reads as no actions at all.
    QTest::addColumn<int>("count");  // -1: none
    const QString good1 = action(kId1, "Build", "make -j4", "~/src/app");
    // The backslash-escaped quotes keep the JSON string valid and come back as plain quotes in the
    // name.
    const QString good2 = action(kId2, "Serve \\\"docs\\\"", "python3 -m http.server", "/srv/docs");
    QTest::newRow("absent") << QVariant() << 0;
    QTest::newRow("two actions") << QVariant("[" + good1 + "," + good2 + "]") << 2;
    QTest::newRow("empty array") << QVariant("[]") << 0;
    // An extra key beside the four known ones does not spoil the element.
    QTest::newRow("unknown key is ignored")
        << QVariant(R"([{"id":")" + kId2 + R"(","name":"n","command":"c","directory":"d","pinned":true}])") << 1;
    QTest::newRow("nil UUID") << QVariant("[" + action("00000000-0000-0000-0000-000000000000", "n", "c", "d") + "]")
                              << 1;
    // One bad element spoils all of them.
    QTest::newRow("lacks directory") << QVariant("[" + good1 + R"(,{"id":")" + kId2 + R"(","name":"n","command":"c"}])")
                                     << -1;
    // Each of the four fields must be present and be a string; a number, null or array in any of
    // them rejects the whole list, not just that element.
    QTest::newRow("lacks id") << QVariant(R"([{"name":"n","command":"c","directory":"d"}])") << -1;
    QTest::newRow("name a number") << QVariant(R"([{"id":")" + kId1 + R"(","name":7,"command":"c","directory":"d"}])")
                                   << -1;
    QTest::newRow("command null") << QVariant(R"([{"id":")" + kId1 + R"(","name":"n","command":null,"directory":"d"}])")
                                  << -1;
    QTest::newRow("directory an array") << QVariant(R"([{"id":")" + kId1 +
                                                    R"(","name":"n","command":"c","directory":["d"]}])")
                                        << -1;
    QTest::newRow("id a number") << QVariant(R"([{"id":42,"name":"n","command":"c","directory":"d"}])") << -1;
    // The id must be the bare dashed form: braces, missing dashes, a non-hex digit or surrounding
    // spaces each reject it, although QUuid's own constructor accepts the braced form.
    QTest::newRow("id not a UUID") << QVariant("[" + action("build-1", "n", "c", "d") + "]") << -1;
    QTest::newRow("id in braces") << QVariant("[" + action("{" + kId2 + "}", "n", "c", "d") + "]") << -1;
    QTest::newRow("id without dashes") << QVariant("[" + action("0b2e7c1a52f44d0e9a633c5f7d1e2a90", "n", "c", "d") +
                                                   "]")
                                       << -1;
    QTest::newRow("id with a bad digit")
        << QVariant("[" + action("0b2e7c1a-52f4-4d0e-9a63-3c5f7d1e2a9g", "n", "c", "d") + "]") << -1;
    QTest::newRow("id with spaces") << QVariant("[" + action(" " + kId2 + " ", "n", "c", "d") + "]") << -1;
    // Every element must be an object, and below, the top level must be an array of them.
    QTest::newRow("element not an object") << QVariant("[" + good1 + ",\"x\"]") << -1;
    QTest::newRow("object, not an array") << QVariant(good1) << -1;
    // A truncated array is not JSON, and a stored number is not text at all; both read as no
    // actions.
    QTest::newRow("not JSON") << QVariant("[" + good1) << -1;
    QTest::newRow("a number") << QVariant(3) << -1;
  }
  // Each row writes its value, builds a fresh store over it and counts what it reads.
  void reads() {
    QFETCH(QVariant, stored);
    QFETCH(int, count);
    std::unique_ptr<Preferences> preferences;
    const auto store = storeOver(stored, preferences);
    QCOMPARE(store->actions().size(), qMax(count, 0));
    // The store hands out the very Preferences object it was built over, not a copy.
    QCOMPARE(&store->preferences(), preferences.get());
  }

  // Every field as written, in order; the ids as UUIDs whatever their case.
  void readsTheFields() {
    // Two actions with commands holding shell operators, and a name holding escaped quotes, a dash
    // and a non-ASCII letter.
    std::unique_ptr<Preferences> preferences;
    const auto store =
        storeOver("[" + action(kId1, "Build", "make -j4 && ./run", "~/src/app") + "," +
                      action(kId2, "Serve \\\"docs\\\" – ü", "python3 -m http.server", "/srv/docs") + "]",
                  preferences);
    // The expected ids are written braced and in lower case; QUuid compares values, so they equal
    // the ids as stored.
    const QList<SavedAction> expected{
        {QUuid("{6f9619ff-8b86-d011-b42d-00c04fc964ff}"), "Build", "make -j4 && ./run", "~/src/app"},
        {QUuid("{0b2e7c1a-52f4-4d0e-9a63-3c5f7d1e2a90}"), "Serve \"docs\" – ü", "python3 -m http.server", "/srv/docs"},
    };
    // Comparing the whole list checks all four fields and that the order of the array is kept.
    QCOMPARE(store->actions(), expected);
    // idText() gives the lower-case dashed form without braces, so kId1, stored in upper case,
    // comes back as "6f9619ff-8b86-d011-b42d-00c04fc964ff".
    QCOMPARE(store->actions()[0].idText(), QString("6f9619ff-8b86-d011-b42d-00c04fc964ff"));
  }

  // The store never writes the setting, not even a bad one.
  void leavesTheSettingAlone() {
    // A bad value is written first, read and rejected, and only then is the file read back.
    const QString path = dir_.filePath("alone.conf");
    {
      QSettings settings(path, QSettings::IniFormat);
      // The id is a number, so the whole list is rejected when the store reads it.
      settings.setValue("actions", "[{\"id\":1}]");
    }
    {
      // Store and Preferences are destroyed at the end of this scope, so anything they would write
      // on the way out reaches the file before the check below.
      Preferences preferences(std::make_unique<QSettings>(path, QSettings::IniFormat));
      ActionStore store(preferences);
      QVERIFY(store.actions().isEmpty());
    }
    // The bad text survives unchanged.
    QCOMPARE(QSettings(path, QSettings::IniFormat).value("actions").toString(), QString("[{\"id\":1}]"));
  }

  // The file as a person writes it in an editor: plain JSON after "actions=",
  // commas and quotes unescaped (QSettings alone reads that as a list of
  // strings with the quotes gone).
  void handWritten_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("names");
    const QByteArray build = "{\"id\":\"6F9619FF-8B86-D011-B42D-00C04FC964FF\",\"name\":\"Build, test\","
                             "\"command\":\"make -j4 && echo \\\"done; #1\\\"\",\"directory\":\"~/src/app\"}";
    const QByteArray serve = "{ \"id\": \"0b2e7c1a-52f4-4d0e-9a63-3c5f7d1e2a90\", \"name\": \"Serve\", "
                             "\"command\": \"python3 -m http.server 8000\", \"directory\": \"/srv/docs\" }";
    // A comma inside a name and escaped quotes, a semicolon and a '#' inside a command must all
    // survive the read.
    QTest::newRow("one line, commas and quotes")
        << "[General]\nmuted=true\nactions=[" + build + "," + serve + "]\n" << QStringList{"Build, test", "Serve"};
    QTest::newRow("blanks around the equals sign")
        << "[General]\nactions = [ " + build + " ]\n" << QStringList{"Build, test"};
    // A key before any group belongs to QSettings' General group, so this one counts and the
    // [Other] group's empty list is ignored.
    QTest::newRow("before any group") << "actions=[" + serve + "]\n[Other]\nactions=[]\n" << QStringList{"Serve"};
    // With the key given twice, the later line wins.
    QTest::newRow("the last line counts")
        << "[General]\nactions=[]\nactions=[" + serve + "]\n" << QStringList{"Serve"};
    // Only the General group's key is read, so a list in [Other] gives no actions.
    QTest::newRow("only in another group") << "[Other]\nactions=[" + serve + "]\n" << QStringList{};
    QTest::newRow("a bad element spoils all")
        << "[General]\nactions=[" + build + ",{\"id\":\"x\",\"name\":\"n\"}]\n" << QStringList{};
    QTest::newRow("broken JSON") << "[General]\nactions=[" + build + "\n" << QStringList{};
  }
  // The raw bytes are written with QFile, bypassing QSettings' own quoting.
  void handWritten() {
    QFETCH(QByteArray, file);
    QFETCH(QStringList, names);
    const QString path = dir_.filePath(QString("hand-%1.conf").arg(++files_));
    {
      QFile out(path);
      QVERIFY(out.open(QIODevice::WriteOnly));
      out.write(file);
    }
    // Each call opens the file anew, so the second read sees the file as rewritten on disk rather
    // than anything cached in memory.
    auto read = [&path] {
      Preferences preferences(std::make_unique<QSettings>(path, QSettings::IniFormat));
      return ActionStore(preferences).actions();
    };
    auto namesOf = [](const QList<SavedAction>& actions) {
      QStringList got;
      for (const SavedAction& action : actions) got << action.name;
      return got;
    };
    const QList<SavedAction> first = read();
    QCOMPARE(namesOf(first), names);
    if (names.isEmpty()) return;
    // The first action's command checks the unescaping: for "Build, test" the JSON
    // backslash-quotes become plain quotes and "; #1" stays inside the text.
    QCOMPARE(first.first().command, names.first() == "Build, test" ? QString("make -j4 && echo \"done; #1\"")
                                                                   : QString("python3 -m http.server 8000"));

    // Any change rewrites the whole file; the actions must come through it.
    {
      // Changing the volume and destroying this Preferences makes QSettings rewrite the whole
      // file, actions line included, in its own format.
      Preferences preferences(std::make_unique<QSettings>(path, QSettings::IniFormat));
      preferences.setVolume(0.25);
    }
    // The rewritten actions must read back exactly as before.
    QCOMPARE(read(), first);
    Preferences again(std::make_unique<QSettings>(path, QSettings::IniFormat));
    // The volume read back shows the rewrite really happened.
    QCOMPARE(again.volume(), 0.25);
  }

  // Equal over all four fields, and hashed alike when equal.
  void equality_data() {
    QTest::addColumn<SavedAction>("other");
    QTest::addColumn<bool>("equal");
    // Each row below differs from this base in exactly one field.
    const SavedAction base{QUuid(kId1), "n", "c", "d"};
    QTest::newRow("same") << base << true;
    QTest::newRow("other id") << SavedAction{QUuid(kId2), "n", "c", "d"} << false;
    QTest::newRow("other name") << SavedAction{QUuid(kId1), "m", "c", "d"} << false;
    QTest::newRow("other command") << SavedAction{QUuid(kId1), "n", "x", "d"} << false;
    QTest::newRow("other directory") << SavedAction{QUuid(kId1), "n", "c", "e"} << false;
  }
  void equality() {
    QFETCH(SavedAction, other);
    QFETCH(bool, equal);
    const SavedAction base{QUuid(kId1), "n", "c", "d"};
    QCOMPARE(base == other, equal);
    // One element in the set when equal and two otherwise means equal actions hash alike as well
    // as compare equal.
    QCOMPARE(QSet<SavedAction>({base, other}).size(), equal ? 1 : 2);
  }

  // What QML reads.
  void actionsReachScript() {
    std::unique_ptr<Preferences> preferences;
    const auto store = storeOver("[" + action(kId2, "Build", "make", "~/src") + "]", preferences);
    QJSEngine engine;
    // CppOwnership keeps the engine from deleting the store, which the unique_ptr owns.
    QJSEngine::setObjectOwnership(store.get(), QJSEngine::CppOwnership);
    engine.globalObject().setProperty("store", engine.newQObject(store.get()));
    // The script reads the list's length and each field of its one action, joined with '|'.
    const QJSValue read = engine.evaluate(
        "var a = store.actions[0]; [store.actions.length, a.id, a.name, a.command, a.directory].join('|')");
    // The id reaches script as the lower-case dashed text, equal to kId2 as written.
    QCOMPARE(read.toString(), "1|" + kId2 + "|Build|make|~/src");
  }
};

// QTEST_MAIN builds the application object and runs every private slot with its data rows.
QTEST_MAIN(ActionsTest)
#include "actions_test.moc"
