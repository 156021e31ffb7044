// How a text from an agent is drawn: every character that would reorder,
// hide or break what follows shows as an inert marker; line feeds and tabs
// stay; the work and the result are bounded by the limit, not the input.
#include "app/model/outside_text.h"

#include <QTest>

using vesh::app::outside::kLabelLimit;
using vesh::app::outside::shown;

namespace {

// One character; fromUcs4 would drop a leading byte order mark.
QString u(char32_t c) {
  if (c < 0x10000) return QString(QChar(char16_t(c)));
  const QChar pair[] = {QChar::highSurrogate(c), QChar::lowSurrogate(c)};
  return QString(pair, 2);
}
QString hex(char32_t c) { return QString::number(uint(c), 16).toUpper().rightJustified(4, u'0'); }

}  // namespace

class OutsideTextTest : public QObject {
  Q_OBJECT

 private slots:
  void characters_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("drawn");

    // Bidirectional embeddings, overrides and isolates.
    const char32_t bidi[] = {0x202A, 0x202B, 0x202C, 0x202D, 0x202E, 0x2066, 0x2067, 0x2068, 0x2069, 0x061C};
    for (char32_t c : bidi)
      QTest::addRow("bidi U+%04X", uint(c)) << "a" + u(c) + "b"
                                            << "a⟨U+" + hex(c) + "⟩b";
    // Zero-width characters and directional marks.
    for (char32_t c = 0x200B; c <= 0x200F; ++c)
      QTest::addRow("zero width U+%04X", uint(c)) << "a" + u(c) + "b"
                                                  << "a⟨U+" + hex(c) + "⟩b";
    const struct {
      const char* name;
      QString input;
      QString drawn;
    } rows[] = {
        {"line separator", "a" + u(0x2028) + "b", "a⟨U+2028⟩b"},
        {"paragraph separator", "a" + u(0x2029) + "b", "a⟨U+2029⟩b"},
        {"byte order mark", u(0xFEFF) + "rm", "⟨U+FEFF⟩rm"},
        {"word joiner and invisible operators", "a" + u(0x2060) + u(0x2062) + "b", "a⟨U+2060⟩⟨U+2062⟩b"},
        {"soft hyphen", "rm" + u(0x00AD) + "dir", "rm⟨U+00AD⟩dir"},
        {"hangul filler", "a" + u(0x3164) + "b", "a⟨U+3164⟩b"},
        {"combining grapheme joiner", "a" + u(0x034F) + "b", "a⟨U+034F⟩b"},
        {"tag characters hide text", "ok" + u(0xE0072) + u(0xE006D), "ok⟨U+E0072⟩⟨U+E006D⟩"},
        {"NUL", QString(QChar(0)) + "x", "⟨U+0000⟩x"},
        {"escape sequence", "\x1b[2Jclear", "⟨U+001B⟩[2Jclear"},
        {"backspace over text", "safe\b\b\b\brm", "safe⟨U+0008⟩⟨U+0008⟩⟨U+0008⟩⟨U+0008⟩rm"},
        {"carriage return alone", "echo safe\rrm -rf ~", "echo safe⟨U+000D⟩rm -rf ~"},
        {"vertical tab and form feed", "a\vb\fc", "a⟨U+000B⟩b⟨U+000C⟩c"},
        {"delete", "a\x7f" "b", "a⟨U+007F⟩b"},
        {"C1 next line", "a" + u(0x85) + "b", "a⟨U+0085⟩b"},
        {"C1 control sequence introducer", u(0x9B) + "31m", "⟨U+009B⟩31m"},
        {"lone combining mark at the start", u(0x0301) + "x", "⟨U+0301⟩x"},
        {"combining mark after a line feed", "a\n" + u(0x0301), "a\n⟨U+0301⟩"},
        {"combining mark after a tab", "a\t" + u(0x20DD), "a\t⟨U+20DD⟩"},
        {"combining mark after a marker", u(0x202E) + u(0x0301), "⟨U+202E⟩⟨U+0301⟩"},
        {"unpaired surrogate", QString(QChar(0xD800)) + "x", "⟨U+D800⟩x"},
        // What is drawn as it is.
        {"line feed and tab", "a\n\tb", "a\n\tb"},
        {"carriage return and line feed: one line break", "a\r\nb", "a\nb"},
        {"combining mark on its letter", "e" + u(0x0301), "e" + u(0x0301)},
        {"emoji with a variation selector", u(0x2764) + u(0xFE0F), u(0x2764) + u(0xFE0F)},
        {"letters beyond the basic plane", u(0x1F600) + u(0x10348), u(0x1F600) + u(0x10348)},
        {"right-to-left letters", u(0x05E9) + u(0x05DC) + u(0x05D5) + u(0x05DD), u(0x05E9) + u(0x05DC) + u(0x05D5) + u(0x05DD)},
        {"no-break and wide spaces", "a" + u(0x00A0) + "b" + u(0x3000) + "c", "a" + u(0x00A0) + "b" + u(0x3000) + "c"},
        {"text that looks like a marker", "⟨U+202E⟩", "⟨U+202E⟩"},
        {"empty", "", ""},
    };
    for (const auto& r : rows) QTest::newRow(r.name) << r.input << r.drawn;
  }

  void characters() {
    QFETCH(QString, input);
    QFETCH(QString, drawn);
    QCOMPARE(shown(input), drawn);
  }

  // The two tricks from the field, as a card draws them.
  void reorderedTextStaysInOrder() {
    QCOMPARE(shown(u"\u202Egnp.tset"), QStringLiteral("⟨U+202E⟩gnp.tset"));
    QCOMPARE(shown(u"echo safe # \u202E~ fr- mr"), QStringLiteral("echo safe # ⟨U+202E⟩~ fr- mr"));
  }

  // Only the first `limit` units are looked at, a pair never split, and "…"
  // says there was more.
  void boundedByTheLimit() {
    const QString big(8 * 1024 * 1024, QLatin1Char('x'));
    const QString drawn = shown(big);
    QCOMPARE(drawn.size(), kLabelLimit + 1);
    QVERIFY(drawn.endsWith(QChar(0x2026)));
    QCOMPARE(shown(big, 3), QStringLiteral("xxx…"));
    QCOMPARE(shown(QStringLiteral("abc"), 3), QStringLiteral("abc"));
    const QString pair = "ab" + u(0x1F600);
    QCOMPARE(shown(pair, 3), QStringLiteral("ab…"));
    QCOMPARE(shown(pair, 4), pair);
    QCOMPARE(shown(QString(10, QChar(0x202E)), 2), QStringLiteral("⟨U+202E⟩⟨U+202E⟩…"));
  }
};

QTEST_GUILESS_MAIN(OutsideTextTest)
#include "outside_text_test.moc"
