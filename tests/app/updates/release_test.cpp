// The release record, build numbers, the decisions and the address policy.
#include "app/updates/addresses.h"
#include "app/updates/release.h"

#include <QTest>

#include <optional>

using namespace vesh::updates;

Q_DECLARE_METATYPE(std::optional<Release>)
Q_DECLARE_METATYPE(std::optional<QUrl>)

class ReleaseTest : public QObject {
  Q_OBJECT

 private slots:
  void parse_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<std::optional<Release>>("expected");

    const Release full{"1.4.0", 42, "https://veshagent.com/download",
                       {{"Pick your voice", "Choose one."}, {"Themes", "Three."}}};
    const QByteArray highlights = R"([{"title":"Pick your voice","detail":"Choose one."},{"title":"Themes","detail":"Three."}])";
    auto record = [&](const QByteArray& build) {
      return R"({"version":"1.4.0","build":)" + build + R"(,"url":"https://veshagent.com/download","highlights":)" +
             highlights + "}";
    };
    auto withBuild = [&](qint64 build) {
      Release r = full;
      r.build = build;
      return std::optional<Release>(r);
    };

    QTest::newRow("valid") << record("42") << std::optional<Release>(full);
    QTest::newRow("highlights empty") << QByteArray(R"({"version":"1","build":2,"url":"u","highlights":[]})")
                                      << std::optional<Release>(Release{"1", 2, "u", {}});
    QTest::newRow("highlights missing") << QByteArray(R"({"version":"1","build":2,"url":"u"})")
                                        << std::optional<Release>();
    QTest::newRow("build as text") << record(R"("42")") << std::optional<Release>();
    QTest::newRow("build 42.0 is 42") << record("42.0") << withBuild(42);
    QTest::newRow("build 4.2e1 is 42") << record("4.2e1") << withBuild(42);
    QTest::newRow("build fraction") << record("42.5") << std::optional<Release>();
    QTest::newRow("build 2^63") << record("9223372036854775808") << std::optional<Release>();
    QTest::newRow("build 2^63 - 1") << record("9223372036854775807") << withBuild(9223372036854775807LL);
    QTest::newRow("build -2^63") << record("-9223372036854775808") << withBuild(qint64(-9223372036854775807LL - 1));
    QTest::newRow("build 1e300") << record("1e300") << std::optional<Release>();
    QTest::newRow("build null") << record("null") << std::optional<Release>();
    QTest::newRow("build true") << record("true") << std::optional<Release>();
    QTest::newRow("extra keys ignored")
        << QByteArray(R"({"min_os":"12","version":"1.4.0","build":42,"notes":{"a":1},"url":"https://veshagent.com/download","highlights":)" +
                      highlights + "}")
        << std::optional<Release>(full);
    QTest::newRow("key in another case") << QByteArray(R"({"Version":"1","build":2,"url":"u","highlights":[]})")
                                         << std::optional<Release>();
    QTest::newRow("highlight without detail")
        << QByteArray(R"({"version":"1","build":2,"url":"u","highlights":[{"title":"t"}]})") << std::optional<Release>();
    QTest::newRow("highlight detail null")
        << QByteArray(R"({"version":"1","build":2,"url":"u","highlights":[{"title":"t","detail":null}]})")
        << std::optional<Release>();
    QTest::newRow("highlight not an object")
        << QByteArray(R"({"version":"1","build":2,"url":"u","highlights":["t"]})") << std::optional<Release>();
    QTest::newRow("highlights an object")
        << QByteArray(R"({"version":"1","build":2,"url":"u","highlights":{}})") << std::optional<Release>();
    QTest::newRow("url null") << QByteArray(R"({"version":"1","build":2,"url":null,"highlights":[]})")
                              << std::optional<Release>();
    QTest::newRow("version a number") << QByteArray(R"({"version":1,"build":2,"url":"u","highlights":[]})")
                                      << std::optional<Release>();
    QTest::newRow("an array") << QByteArray("[]") << std::optional<Release>();
    QTest::newRow("a string") << QByteArray(R"("release")") << std::optional<Release>();
    QTest::newRow("empty") << QByteArray() << std::optional<Release>();
    QTest::newRow("html error page") << QByteArray("<html><body>502 Bad Gateway</body></html>")
                                     << std::optional<Release>();
    QTest::newRow("trailing text") << (record("42") + "x") << std::optional<Release>();
  }

  void parse() {
    QFETCH(QByteArray, body);
    QFETCH(std::optional<Release>, expected);
    const auto parsed = Release::parse(body);
    QCOMPARE(parsed.has_value(), expected.has_value());
    if (expected) {
      QCOMPARE(parsed->version, expected->version);
      QCOMPARE(parsed->build, expected->build);
      QCOMPARE(parsed->url, expected->url);
      QVERIFY(parsed->highlights == expected->highlights);
    }
  }

  void parseBuild_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("build");
    QTest::newRow("plain") << "42" << qint64(42);
    QTest::newRow("plus") << "+42" << qint64(42);
    QTest::newRow("minus") << "-3" << qint64(-3);
    QTest::newRow("dotted") << "1.2.3" << qint64(0);
    QTest::newRow("empty") << "" << qint64(0);
    QTest::newRow("leading space") << " 42" << qint64(0);
    QTest::newRow("trailing space") << "42 " << qint64(0);
    QTest::newRow("sign alone") << "+" << qint64(0);
    QTest::newRow("two signs") << "+-3" << qint64(0);
    QTest::newRow("hex") << "0x2A" << qint64(0);
    QTest::newRow("other digits") << QString::fromUtf8("٤٢") << qint64(0);
    QTest::newRow("2^63") << "9223372036854775808" << qint64(0);
    QTest::newRow("2^63 - 1") << "9223372036854775807" << qint64(9223372036854775807LL);
    QTest::newRow("-2^63") << "-9223372036854775808" << qint64(-9223372036854775807LL - 1);
    QTest::newRow("leading zeros") << "007" << qint64(7);
  }

  void parseBuild() {
    QFETCH(QString, text);
    QFETCH(qint64, build);
    QCOMPARE(vesh::updates::parseBuild(text), build);
  }

  void decide_data() {
    QTest::addColumn<qint64>("running");
    QTest::addColumn<bool>("available");
    QTest::newRow("older running") << qint64(41) << true;
    QTest::newRow("same") << qint64(42) << false;
    QTest::newRow("newer running") << qint64(43) << false;
    QTest::newRow("unreadable running build") << qint64(0) << true;
  }

  void decide() {
    QFETCH(qint64, running);
    QFETCH(bool, available);
    // Version strings never count: the service's says "older" here.
    const Release release{"0.0.1", 42, "https://veshagent.com/download", {}};
    const Prompt prompt = vesh::updates::decide(running, release);
    QCOMPARE(prompt.kind, available ? PromptKind::Available : PromptKind::UpToDate);
    QVERIFY(prompt.release == (available ? release : Release{}));
  }

  void whatsNew_data() {
    QTest::addColumn<qint64>("previous");
    QTest::addColumn<qint64>("running");
    QTest::addColumn<bool>("shown");
    QTest::newRow("first launch") << qint64(0) << qint64(42) << false;
    QTest::newRow("negative stored") << qint64(-5) << qint64(42) << false;
    QTest::newRow("updated") << qint64(41) << qint64(42) << true;
    QTest::newRow("same build") << qint64(42) << qint64(42) << false;
    QTest::newRow("downgrade") << qint64(43) << qint64(42) << false;
    QTest::newRow("running unreadable") << qint64(41) << qint64(0) << false;
  }

  void whatsNew() {
    QFETCH(qint64, previous);
    QFETCH(qint64, running);
    QFETCH(bool, shown);
    QCOMPARE(vesh::updates::whatsNew(previous, running), shown);
  }

  void latestReleaseAddress_data() {
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("address");  // empty: refused
    QTest::newRow("built-in default") << "http://127.0.0.1:8787" << "http://127.0.0.1:8787/releases/latest";
    QTest::newRow("https with a path") << "https://api.veshagent.com/v2" << "https://api.veshagent.com/v2/releases/latest";
    QTest::newRow("appended as written") << "https://api.veshagent.com/" << "https://api.veshagent.com//releases/latest";
    QTest::newRow("localhost") << "http://localhost:9000" << "http://localhost:9000/releases/latest";
    QTest::newRow("loopback v6") << "http://[::1]:9000" << "http://[::1]:9000/releases/latest";
    QTest::newRow("plain http elsewhere") << "http://example.com" << "";
    QTest::newRow("file") << "file:///etc" << "";
    QTest::newRow("ftp") << "ftp://example.com" << "";
    QTest::newRow("no host") << "https://" << "";
    QTest::newRow("credentials") << "https://user:secret@example.com" << "";
    QTest::newRow("user name only") << "https://user@example.com" << "";
    QTest::newRow("garbage") << "not a url" << "";
    QTest::newRow("empty") << "" << "";
  }

  void latestReleaseAddress() {
    QFETCH(QString, base);
    QFETCH(QString, address);
    const auto url = vesh::updates::latestReleaseAddress(base);
    QCOMPARE(url ? url->toString() : QString(), address);
  }

  void downloadAddress_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("opened");
    QTest::newRow("https") << "https://veshagent.com/download" << true;
    QTest::newRow("http loopback") << "http://127.0.0.1:8787/download" << true;
    QTest::newRow("http localhost") << "http://localhost/download" << true;
    QTest::newRow("http elsewhere") << "http://example.com/download" << false;
    QTest::newRow("file") << "file:///etc/passwd" << false;
    QTest::newRow("javascript") << "javascript:alert(1)" << false;
    QTest::newRow("own callback") << "veshagent://auth?code=x" << false;
    QTest::newRow("another handler") << "mailto:someone@example.com" << false;
    QTest::newRow("garbage") << "::not a url::" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("user and password") << "https://user:pw@veshagent.com/download" << false;
    QTest::newRow("user name only") << "https://user@veshagent.com/download" << false;
    QTest::newRow("empty password") << "https://user:@veshagent.com/download" << false;
    QTest::newRow("loopback with credentials") << "http://user:pw@127.0.0.1:8787/download" << false;
  }

  void downloadAddress() {
    QFETCH(QString, url);
    QFETCH(bool, opened);
    QCOMPARE(vesh::updates::downloadAddress(url).has_value(), opened);
    // A refused address always comes with its reason, an opened one never.
    QCOMPARE(vesh::updates::downloadRefusal(url).isEmpty(), opened);
  }
};

QTEST_GUILESS_MAIN(ReleaseTest)
#include "release_test.moc"
