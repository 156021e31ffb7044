// The updates tab on screen with the model's real history and audio player:
// only the newest eight lines show, each with its kind's dot, and a row's
// button replays its own clip; a line that could not be played says so.
#include "app/kit/icu_dates.h"
#include "app/kit/theme.h"
#include "app/notch/update_rows.h"
#include "engine/records.h"
#include "support.h"

#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Vesh_KitPlugin)
Q_IMPORT_QML_PLUGIN(Vesh_NotchPlugin)

using namespace notch_tabs;

namespace {

QByteArray sampleClip() {
  QFile file(QStringLiteral(VESH_SOURCE_DIR "/tools/standin/speech.mp3"));
  if (!file.open(QIODevice::ReadOnly)) qFatal("no sample clip");
  return file.readAll();
}

vesh::VeshUtterance line(quint64 id, const QByteArray& clip) {
  static constexpr vesh::VeshSpeechKind kinds[] = {vesh::VeshSpeechKind::Approval, vesh::VeshSpeechKind::Summary,
                                                   vesh::VeshSpeechKind::StopFailure};
  vesh::VeshUtterance u;
  u.id = id;
  u.session_key = "claude-code:s" + std::to_string(id);
  u.kind = kinds[id % 3];
  // Outside text: markup stays as written.
  u.text = "<b>Line " + std::to_string(id) + "</b> done.";
  u.audio.assign(clip.begin(), clip.end());
  return u;
}

QStringList symbols(QQuickItem* root) {
  QStringList list;
  for (QQuickItem* button : visibleItems(root, "playButton")) list.append(button->property("symbol").toString());
  return list;
}

// Without the test desktop's stand-in speaker for as long as it lives.
struct NoAudioOutput {
  NoAudioOutput() { qunsetenv("VESH_AUDIO_SILENT_OUTPUT"); }
  ~NoAudioOutput() { qputenv("VESH_AUDIO_SILENT_OUTPUT", "1"); }
};

QList<QRgb> colors(const QList<QQuickItem*>& items) {
  QList<QRgb> list;
  for (QQuickItem* item : items) list.append(item->property("color").value<QColor>().rgba());
  return list;
}

}  // namespace

class UpdatesViewTest : public QObject {
  Q_OBJECT

 private slots:
  void emptyHistory() {
    Tab tab;
    QQuickItem* root = tab.show("import Vesh.Notch\nNotchUpdates { width: 572 }");
    QVERIFY(root);
    QCOMPARE(texts(visibleItems(root, "emptyText")),
             QStringList{"Spoken updates from this run appear here. Replays are free."});
    QVERIFY(visibleItems(root, "updateRow").isEmpty());
  }

  void theNewestEightReplay() {
    const QByteArray clip = sampleClip();
    Tab tab;
    QQuickItem* root = tab.show("import Vesh.Notch\nNotchUpdates { width: 572 }");
    QVERIFY(root);
    for (quint64 id = 1; id <= 12; ++id) tab.model().received(line(id, clip));
    QTRY_VERIFY_WITH_TIMEOUT(!tab.model().playingUpdateId(), kWait);

    QVERIFY(visibleItems(root, "updatesEmpty").isEmpty());
    QList<QQuickItem*> rows = visibleItems(root, "updateRow");
    QCOMPARE(rows.size(), 8);
    QStringList shown = texts(visibleItems(root, "spokenText"));
    QCOMPARE(shown.first(), QString("<b>Line 12</b> done."));
    QCOMPARE(shown.last(), QString("<b>Line 5</b> done."));
    for (QQuickItem* text : visibleItems(root, "spokenText"))
      QCOMPARE(text->property("textFormat").toInt(), int(Qt::PlainText));

    // Dots by kind: 12 % 3 == 0 approval, then stop failure (11), summary (10).
    const auto& theme = *vesh::kit::Theme::instance();
    QList<QColor> dots;
    for (QQuickItem* row : rows.first(3)) dots.append(visibleItems(row, "dot").value(0)->property("color").value<QColor>());
    QCOMPARE(dots, (QList<QColor>{theme.orange, theme.red, theme.notchGreen}));
    QCOMPARE(symbols(root), QStringList(8, "play.circle.fill"));

    // The third row (line 10) plays its own clip; its button shows pause, the others play.
    tab.click(visibleItems(rows[2], "playButton").value(0));
    QCOMPARE(tab.model().playingUpdateId(), std::optional<quint64>(10));
    QStringList playing(8, "play.circle.fill");
    playing[2] = "pause.circle.fill";
    QCOMPARE(symbols(root), playing);
    QTRY_COMPARE_WITH_TIMEOUT(symbols(root), QStringList(8, "play.circle.fill"), kWait);

    // A thirteenth line pushes line 5 out of view.
    tab.model().received(line(13, QByteArray()));
    QTRY_COMPARE_WITH_TIMEOUT(texts(visibleItems(root, "spokenText")).first(), QString("<b>Line 13</b> done."), kWait);
    QCOMPARE(visibleItems(root, "updateRow").size(), 8);
    QCOMPARE(texts(visibleItems(root, "spokenText")).last(), QString("<b>Line 6</b> done."));
  }

  // A line spoken with no audio output is marked on its row, in the warning
  // colour, like the voice page's history; a line that played shows its time
  // alone, and a replay that plays takes the mark away.
  void unplayedLinesSaySo() {
    const QByteArray clip = sampleClip();
    Tab tab;
    QQuickItem* root = tab.show("import Vesh.Notch\nNotchUpdates { width: 572 }");
    QVERIFY(root);
    tab.model().received(line(1, clip));
    QTRY_VERIFY_WITH_TIMEOUT(!tab.model().playingUpdateId(), kWait);
    {
      NoAudioOutput silent;
      tab.model().received(line(2, clip));
      QTRY_VERIFY_WITH_TIMEOUT(!tab.model().playingUpdateId(), kWait);
      QVERIFY(!tab.model().history().first().played);
    }
    const auto rows = vesh::notch::updateRows(tab.model().history(), vesh::kit::currentLocaleId());
    QCOMPARE(rows.size(), 2);
    const auto& theme = *vesh::kit::Theme::instance();
    QTRY_COMPARE_WITH_TIMEOUT(texts(visibleItems(root, "time")),
                              (QStringList{"Not played · " + rows[0].timeText, rows[1].timeText}), kWait);
    QCOMPARE(colors(visibleItems(root, "time")), (QList<QRgb>{theme.orange.rgba(), theme.notchMuted.rgba()}));

    tab.model().replay(tab.model().history().first());
    QCOMPARE(tab.model().playingUpdateId(), std::optional<quint64>(2));
    QTRY_VERIFY_WITH_TIMEOUT(!tab.model().playingUpdateId(), kWait);
    QVERIFY(tab.model().history().first().played);
    QTRY_COMPARE_WITH_TIMEOUT(texts(visibleItems(root, "time")), (QStringList{rows[0].timeText, rows[1].timeText}),
                              kWait);
    QCOMPARE(colors(visibleItems(root, "time")), (QList<QRgb>{theme.notchMuted.rgba(), theme.notchMuted.rgba()}));
  }

  void rowsOfAHistory() {
    QList<vesh::app::SpokenUpdate> history;
    for (quint64 id = 20; id >= 1; --id) {
      vesh::app::SpokenUpdate u;
      u.id = id;
      u.kind = vesh::app::SpeechKind::Summary;
      u.at = QDateTime(QDate(2026, 3, 5), QTime(15, 4));
      history.append(u);
    }
    const auto rows = vesh::notch::updateRows(history, "en_US");
    QCOMPARE(rows.size(), vesh::notch::kShownUpdates);
    QCOMPARE(rows.first().update.id, 20u);
    QCOMPARE(rows.last().update.id, 13u);
    QCOMPARE(QString(rows.first().timeText).replace(QChar(0x202F), u' '), QString("3:04 PM"));
    QCOMPARE(vesh::notch::updateRows(history.first(3), "de_DE").first().timeText, QString("15:04"));
  }
};

QTEST_MAIN(UpdatesViewTest)
#include "updates_view_test.moc"
