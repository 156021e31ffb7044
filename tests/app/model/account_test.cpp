// Account and sign-in in the model, against the stand-in service: callback
// URLs, the code exchange, the avatar read from the session, the renewal
// text and the account banners through the recording notification server.
#include "app/model/app_model.h"
#include "support.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

#include <ctime>

using namespace vesh::app;

namespace {

QString base64Url(const QByteArray& bytes) {
  return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString sessionWithClaims(const QByteArray& claims) {
  const QString token = base64Url("{\"alg\":\"HS256\"}") + '.' + base64Url(claims) + ".sig";
  return QStringLiteral("{\"access_token\":\"%1\",\"refresh_token\":\"r\",\"expires_at\":1}").arg(token);
}

vesh::VeshAccountState state(const QString& text) {
  const QStringList parts = text.split(':');
  if (parts[0] == "credits")
    return {vesh::VeshAccountState::CreditsExhausted{parts.size() > 1 && !parts[1].isEmpty()
                                                         ? std::optional(text.section(':', 1).toStdString())
                                                         : std::nullopt}};
  if (parts[0] == "none") return {vesh::VeshAccountState::NoSubscription{}};
  if (parts[0] == "offline") return {vesh::VeshAccountState::Offline{"no network"}};
  if (parts[0] == "active") return {vesh::VeshAccountState::Active{5, 100, std::nullopt}};
  return {vesh::VeshAccountState::SignedOut{}};
}

// The "account state: …" lines logged while alive, in order.
class AccountStateLog {
 public:
  AccountStateLog() {
    lines_ = &lines;
    previous_ = qInstallMessageHandler(&AccountStateLog::handle);
  }
  ~AccountStateLog() {
    qInstallMessageHandler(previous_);
    lines_ = nullptr;
  }
  QStringList lines;

 private:
  static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (lines_ && message.startsWith(QLatin1String("account state: "))) lines_->append(message.mid(15));
    previous_(type, context, message);
  }
  static inline QStringList* lines_ = nullptr;
  static inline QtMessageHandler previous_ = nullptr;
};

class AccountTest : public QObject {
  Q_OBJECT

  std::unique_ptr<Preferences> preferences_;
  std::unique_ptr<AppModel> model_;
  qsizetype signIns_ = 0;  // each hands one URL to xdg-open, which records it in its own time

  void signIn() {
    ++signIns_;
    model_->signIn();
  }

  // The URL the last sign-in (or plans page) handed to xdg-open.
  QUrl authorizeUrl() {
    [&] { QTRY_COMPARE_WITH_TIMEOUT(support::opened().size(), signIns_, 60'000); }();
    return QUrl(support::opened().last().trimmed());
  }

 private slots:
  void initTestCase() {
    qputenv("TZ", "UTC");
    tzset();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    support::pointSettingsAtStandin();
  }

  void init() {
    preferences_ = std::make_unique<Preferences>();
    model_ = std::make_unique<AppModel>(*preferences_, false);
  }

  void cleanup() {
    model_.reset();
    preferences_.reset();
  }

  void avatarFromTheSession_data() {
    QTest::addColumn<QString>("session");
    QTest::addColumn<QString>("expected");  // empty: none
    QTest::newRow("avatar_url") << sessionWithClaims("{\"user_metadata\":{\"avatar_url\":\"https://a.example/me.png\"}}")
                                << "https://a.example/me.png";
    QTest::newRow("picture") << sessionWithClaims("{\"user_metadata\":{\"picture\":\"https://p.example/x.jpg\"}}")
                             << "https://p.example/x.jpg";
    QTest::newRow("avatar_url first")
        << sessionWithClaims("{\"user_metadata\":{\"picture\":\"https://p.example/\",\"avatar_url\":\"https://a.example/\"}}")
        << "https://a.example/";
    QTest::newRow("avatar_url not text")
        << sessionWithClaims("{\"user_metadata\":{\"avatar_url\":7,\"picture\":\"https://p.example/\"}}") << "";
    QTest::newRow("neither") << sessionWithClaims("{\"user_metadata\":{\"full_name\":\"Dev\"}}") << "";
    QTest::newRow("no metadata") << sessionWithClaims("{\"sub\":\"1\"}") << "";
    // "??>" and "~~~" encode to "-" and "_" in the URL-safe alphabet.
    QTest::newRow("url-safe letters")
        << sessionWithClaims("{\"pad\":\"?\?>~~~\",\"user_metadata\":{\"avatar_url\":\"https://a.example/\"}}")
        << "https://a.example/";
    QTest::newRow("empty pieces skipped")
        << QStringLiteral("{\"access_token\":\"..h..%1.sig.\"}")
               .arg(base64Url("{\"user_metadata\":{\"picture\":\"https://p.example/\"}}"))
        << "https://p.example/";
    QTest::newRow("one piece") << QStringLiteral("{\"access_token\":\"abc\"}") << "";
    QTest::newRow("payload not base64") << QStringLiteral("{\"access_token\":\"a.%%%.c\"}") << "";
    QTest::newRow("token not text") << QStringLiteral("{\"access_token\":5}") << "";
    QTest::newRow("not JSON") << QStringLiteral("{access") << "";
    QTest::newRow("a stand-in token") << QStringLiteral("{\"access_token\":\"at-1234\"}") << "";
  }

  void avatarFromTheSession() {
    QFETCH(QString, session);
    QFETCH(QString, expected);
    const auto url = AppModel::avatarURL(session);
    QCOMPARE(url ? url->toString() : QString(), expected);
  }

  void aSessionWithoutPictureStillCounts() {
    model_->sessionReported(sessionWithClaims("{\"sub\":\"1\"}").toStdString());
    QVERIFY(model_->hasSession());
    QVERIFY(model_->avatarURL().isEmpty());
    model_->sessionReported(std::nullopt);
    QVERIFY(!model_->hasSession());
  }

  void renewalSuffix_data() {
    QTest::addColumn<QString>("periodEnd");  // "-": none
    QTest::addColumn<QString>("expected");
    QTest::newRow("none") << "-" << "";
    QTest::newRow("utc") << "2030-01-01T00:00:00Z" << ", renewing Jan 1, 2030";
    QTest::newRow("offset") << "2030-06-15T23:30:00-05:00" << ", renewing Jun 16, 2030";
    QTest::newRow("fractional seconds") << "2030-01-01T00:00:00.000Z" << "";
    QTest::newRow("no zone") << "2030-01-01T00:00:00" << "";
    QTest::newRow("date only") << "2030-01-01" << "";
    QTest::newRow("not a date") << "soon" << "";
    QTest::newRow("impossible day") << "2030-02-30T00:00:00Z" << "";
  }

  void renewalSuffix() {
    QFETCH(QString, periodEnd);
    QFETCH(QString, expected);
    QCOMPARE(AppModel::renewalSuffix(periodEnd == "-" ? std::nullopt : std::optional(periodEnd)), expected);
  }

  void signInOpensTheAuthorizePage() {
    signIn();
    QVERIFY(model_->isSigningIn());
    QVERIFY(model_->accountError().isEmpty());
    const QUrl opened = authorizeUrl();
    QCOMPARE(opened.toString(QUrl::RemoveQuery), support::standinUrl() + "/auth/v1/authorize");
    QCOMPARE(QUrlQuery(opened).queryItemValue("provider"), QStringLiteral("google"));
  }

  // A sign-in whose page cannot be opened ends at once, with the reason shown,
  // and leaves nothing pending for a later callback. The log says the reason,
  // and names the address only where there is one.
  void signInThatCannotStart_data() {
    QTest::addColumn<QString>("authAddress");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("logged");
    const QString noAddress = QStringLiteral("Sign-in can't start: no sign-in service address is set.");
    const QString notSecure = QStringLiteral("Sign-in can't start: the sign-in address is not a secure web address.");
    QTest::newRow("no address") << "" << noAddress << noAddress;
    QTest::newRow("a bare host name") << "auth.example.com" << noAddress << noAddress;
    QTest::newRow("plain http to another machine")
        << "http://auth.example.com" << notSecure << notSecure + " http://auth.example.com/auth/v1/authorize";
    QTest::newRow("another scheme") << "file:///tmp" << noAddress << noAddress;
    QTest::newRow("javascript") << "javascript://x" << notSecure << notSecure + " javascript://x/auth/v1/authorize";
  }
  void signInThatCannotStart() {
    QFETCH(QString, authAddress);
    QFETCH(QString, error);
    QFETCH(QString, logged);
    model_.reset();
    preferences_->setValue("supabaseURL", authAddress);
    const auto restore = qScopeGuard([&] { preferences_->setValue("supabaseURL", support::standinUrl()); });
    model_ = std::make_unique<AppModel>(*preferences_, false);
    QSignalSpy signingIn(model_.get(), &AppModel::isSigningInChanged);
    const qsizetype openedBefore = support::opened().size();
    QTest::ignoreMessage(QtWarningMsg, qPrintable(logged));  // fails the test unless logged
    model_->signIn();
    QVERIFY(!model_->isSigningIn());
    QCOMPARE(model_->accountError(), error);
    QCOMPARE(model_->signInError(), error);
    QCOMPARE(signingIn.count(), 0);  // never announced as started
    QVERIFY(model_->signInAddress().isEmpty());  // no page to open by hand
    // Nothing is pending: a callback after it is out of date.
    model_->handle(QStringLiteral("veshagent://auth?code=abc"));
    QCOMPARE(model_->accountError(), QStringLiteral("That sign-in link is out of date. Please try again."));
    QTest::qWait(200);
    QCOMPARE(support::opened().size(), openedBefore);
  }

  // Steps are callback URLs handed to the model; "sign in" starts a sign-in.
  // A trailing "…" in the expected error matches its beginning only.
  void callbackUrls_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("signingIn");
    const QString stale = QStringLiteral("That sign-in link is out of date. Please try again.");
    QTest::newRow("error and code") << QStringList{"sign in", "veshagent://auth?error=access_denied&code=abc"}
                                    << "Sign-in didn't finish: access_denied" << false;
    QTest::newRow("description before error, plus as space")
        << QStringList{"sign in", "veshagent://auth?error=x&error_description=Link+has+expired"}
        << "Sign-in didn't finish: Link has expired" << false;
    QTest::newRow("percent-decoded") << QStringList{"sign in", "veshagent://auth?error_description=a%20b%2Bc"}
                                     << "Sign-in didn't finish: a b c" << false;
    QTest::newRow("error without value") << QStringList{"sign in", "veshagent://auth?error"}
                                         << "Sign-in didn't finish: " << false;
    QTest::newRow("repeated item") << QStringList{"sign in", "veshagent://auth?error=first&error=second"}
                                   << "Sign-in didn't finish: first" << false;
    QTest::newRow("nothing pending") << QStringList{"veshagent://auth?code=abc"} << stale << false;
    QTest::newRow("an error ends the sign-in")
        << QStringList{"sign in", "veshagent://auth?error=x", "veshagent://auth?code=abc"} << stale << false;
    QTest::newRow("empty code keeps the sign-in")
        << QStringList{"sign in", "veshagent://auth?code=", "veshagent://auth?code=unknown"} << "Sign-in failed: …"
        << false;
    QTest::newRow("empty code") << QStringList{"sign in", "veshagent://auth?code="} << stale << false;
    QTest::newRow("other schemes") << QStringList{"sign in", "https://auth?error=x", "file://auth?error=x",
                                                  "veshagentx://auth?error=x"}
                                   << "" << true;
    QTest::newRow("other hosts") << QStringList{"sign in", "veshagent://auth2?error=x", "veshagent:auth?error=x",
                                                "veshagent://?error=x"}
                                 << "" << true;
    // Only the host as written counts, not as QUrl lowercases it; user info,
    // a port, a path or an encoded letter make it another link.
    QTest::newRow("host in other letters")
        << QStringList{"sign in", "veshagent://AUTH?error=x", "veshagent://Auth?error=x", "veshagent://auTh?code=c"}
        << "" << true;
    QTest::newRow("user info, port, path")
        << QStringList{"sign in",
                       "veshagent://user@auth?error=x",
                       "veshagent://user:pw@auth?error=x",
                       "veshagent://auth:443?error=x",
                       "veshagent://auth:?error=x",
                       "veshagent://auth/?error=x",
                       "veshagent://auth/done?error=x",
                       "veshagent://%61uth?error=x"}
        << "" << true;
    QTest::newRow("scheme in capitals, host as it should be")
        << QStringList{"sign in", "VESHAGENT://auth?error=x"} << "Sign-in didn't finish: x" << false;
    QTest::newRow("a fragment does not matter")
        << QStringList{"sign in", "veshagent://auth?error=x#top"} << "Sign-in didn't finish: x" << false;
  }

  void callbackUrls() {
    QFETCH(QStringList, steps);
    QFETCH(QString, error);
    QFETCH(bool, signingIn);
    for (const QString& step : steps) {
      if (step == "sign in")
        signIn();
      else
        model_->handle(step);
    }
    QTRY_COMPARE_WITH_TIMEOUT(model_->isSigningIn(), signingIn, 60'000);
    if (error.endsWith(QStringLiteral("…")))
      QVERIFY2(model_->accountError().startsWith(error.chopped(1)), qPrintable(model_->accountError()));
    else
      QCOMPARE(model_->accountError(), error);
    // Each of these errors ends a sign-in: the setup step says it too.
    QCOMPARE(model_->signInError(), model_->accountError());
  }

  // The whole browser sign-in against the stand-in, then the same link again.
  void theCodeIsExchangedOnce() {
    [&] { QTRY_COMPARE_WITH_TIMEOUT(support::opened().size(), signIns_, 60'000); }();  // the earlier ones are in
    signIn();
    const QUrl authorize = authorizeUrl();
    const support::Response page = support::request("GET", authorize.toString());
    QCOMPARE(page.status, 302);
    const QString code = QUrlQuery(QUrl(QString::fromUtf8(page.location))).queryItemValue("code");
    QVERIFY(!code.isEmpty());
    const QString callback = QStringLiteral("veshagent://auth?code=") + code;
    model_->handle(callback);
    QTRY_VERIFY2_WITH_TIMEOUT(model_->hasSession(), qPrintable(model_->accountError()), 60'000);
    QTRY_VERIFY_WITH_TIMEOUT(model_->account().has_value(), 60'000);
    QCOMPARE(model_->account()->email, QStringLiteral("dev@example.com"));
    QCOMPARE(model_->account()->subscription->planName, QStringLiteral("Monthly"));
    QVERIFY(!model_->isSigningIn());
    QVERIFY(model_->accountError().isEmpty());
    QVERIFY(model_->signInError().isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(model_->accountState().kind, AccountState::Kind::Active, 60'000);

    model_->handle(callback);
    QCOMPARE(model_->accountError(), QStringLiteral("That sign-in link is out of date. Please try again."));

    // Back from the billing pages: only the link as the web site writes it
    // fetches the account again.
    const qsizetype fetches = support::standinRequests("/v1/account").size();
    for (const char* other : {"veshagent://Billing", "veshagent://BILLING?x=1", "veshagent://billing/",
                                 "veshagent://me@billing", "veshagent://billing:80"})
      model_->handle(other);
    model_->handle(QStringLiteral("veshagent://billing?session=done"));
    QTRY_COMPARE_WITH_TIMEOUT(support::standinRequests("/v1/account").size(), fetches + 1, 60'000);
    QTest::qWait(300);
    QCOMPARE(support::standinRequests("/v1/account").size(), fetches + 1);

    model_->signOut();
    QVERIFY(!model_->hasSession());
    QVERIFY(!model_->account().has_value());
    QTRY_COMPARE_WITH_TIMEOUT(model_->accountState().kind, AccountState::Kind::SignedOut, 60'000);
    QCOMPARE(support::standinRequests("/auth/v1/logout").size(), 1);
  }

  // No browser opened the sign-in page (xdg-open found none, or is not
  // there): said once xdg-open has answered, with the page's address, which
  // still finishes this sign-in when opened by hand.
  void signInWithoutABrowser_data() {
    QTest::addColumn<QByteArray>("exitStatus");  // the test desktop's xdg-open's; empty: none on PATH
    QTest::addColumn<QString>("logged");         // the warning about xdg-open, as a pattern
    QTest::newRow("no browser found") << QByteArray("3") << "^xdg-open failed with status 3$";
    QTest::newRow("no xdg-open") << QByteArray() << "^could not start xdg-open: ";
  }
  void signInWithoutABrowser() {
    QFETCH(QByteArray, exitStatus);
    QFETCH(QString, logged);
    const QByteArray oldPath = qgetenv("PATH");
    const auto restore = qScopeGuard([&] {
      qputenv("PATH", oldPath);
      qunsetenv("VESH_TEST_OPEN_EXIT");
    });
    if (exitStatus.isEmpty())
      qputenv("PATH", "/nonexistent");
    else
      qputenv("VESH_TEST_OPEN_EXIT", exitStatus);
    const QString why = QStringLiteral("Sign-in couldn't open a browser: copy the address.");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(logged));
    QTest::ignoreMessage(QtWarningMsg, qPrintable(why + " " + support::standinUrl() + "/auth/v1/authorize"));
    if (exitStatus.isEmpty())
      model_->signIn();
    else
      signIn();
    QVERIFY(model_->isSigningIn());  // until xdg-open answers
    QVERIFY(model_->signInAddress().isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(model_->signInError(), why, 60'000);
    QVERIFY(!model_->isSigningIn());
    QCOMPARE(model_->accountError(), why);
    const QString address = model_->signInAddress();
    QCOMPARE(QUrl(address).toString(QUrl::RemoveQuery), support::standinUrl() + "/auth/v1/authorize");
    if (!exitStatus.isEmpty()) QCOMPARE(authorizeUrl().toString(QUrl::FullyEncoded), address);

    const support::Response page = support::request("GET", address);
    QCOMPARE(page.status, 302);
    const QString code = QUrlQuery(QUrl(QString::fromUtf8(page.location))).queryItemValue("code");
    QVERIFY(!code.isEmpty());
    model_->handle(QStringLiteral("veshagent://auth?code=") + code);
    QTRY_VERIFY2_WITH_TIMEOUT(model_->account().has_value(), qPrintable(model_->accountError()), 60'000);
    QVERIFY(model_->signInError().isEmpty());
    QVERIFY(model_->signInAddress().isEmpty());
    QVERIFY(model_->accountError().isEmpty());
  }

  // The plans page: no browser says so, with its address, until it is asked
  // for again; the caller hears how each went.
  void plansPageWithoutABrowser() {
    const auto restore = qScopeGuard([] { qunsetenv("VESH_TEST_OPEN_EXIT"); });
    qputenv("VESH_TEST_OPEN_EXIT", "3");
    const QString why = QStringLiteral("No browser opened the plans page: copy the address.");
    QTest::ignoreMessage(QtWarningMsg, "xdg-open failed with status 3");
    QTest::ignoreMessage(QtWarningMsg, qPrintable(why + " " + AppModel::pricingURL().toString()));
    QList<bool> heard;
    ++signIns_;  // the page's address is recorded like a sign-in's
    model_->openPricing([&](bool opened) { heard << opened; });
    QTRY_COMPARE_WITH_TIMEOUT(heard, QList<bool>{false}, 60'000);
    QCOMPARE(model_->planError(), why);
    QCOMPARE(model_->planAddress(), AppModel::pricingURL().toString(QUrl::FullyEncoded));
    QCOMPARE(authorizeUrl().toString(QUrl::FullyEncoded), model_->planAddress());

    qputenv("VESH_TEST_OPEN_EXIT", "0");
    ++signIns_;
    model_->openPricing([&](bool opened) { heard << opened; });
    QVERIFY(model_->planError().isEmpty());
    QVERIFY(model_->planAddress().isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(heard, (QList<bool>{false, true}), 60'000);
    QVERIFY(model_->planError().isEmpty());
  }

  // One expected body per reported state; "-" where no banner may come.
  // Each banner is waited for before the next state: the notification layer
  // folds banners of one identifier that queue up behind each other.
  void accountBanners_data() {
    QTest::addColumn<QStringList>("states");
    QTest::addColumn<QStringList>("bodies");
    const QString used = QStringLiteral("Your monthly credits are used up");
    const QString paused = QStringLiteral(". Spoken updates are paused.");
    QTest::newRow("credits twice") << QStringList{"credits:2030-01-01T00:00:00Z", "credits:2031-01-01T00:00:00Z"}
                                   << QStringList{used + ", renewing Jan 1, 2030" + paused, "-"};
    QTest::newRow("credits, active, credits") << QStringList{"credits:", "active", "credits:2030-01-01T00:00:00.5Z"}
                                              << QStringList{used + paused, "-", used + paused};
    QTest::newRow("no subscription at launch") << QStringList{"none", "none"} << QStringList{"", "-"};
    QTest::newRow("offline and active post nothing") << QStringList{"offline", "active", "signedout", "none"}
                                                     << QStringList{"-", "-", "-", ""};
    QTest::newRow("each block once") << QStringList{"none", "credits:", "none", "offline"}
                                     << QStringList{"", used + paused, "", "-"};
  }

  void accountBanners() {
    QFETCH(QStringList, states);
    QFETCH(QStringList, bodies);
    const qsizetype before = support::banners().size();
    QStringList expected;
    for (qsizetype i = 0; i < states.size(); ++i) {
      model_->accountStateReported(state(states[i]));
      if (bodies[i] == "-") continue;
      expected << bodies[i];
      QTRY_COMPARE_WITH_TIMEOUT(support::banners().size(), before + expected.size(), 60'000);
    }
    // Something posted after the last awaited banner is in by the time the
    // sentinel banner of a second model is.
    Preferences other;
    AppModel sentinel(other, false);
    sentinel.accountStateReported(state("none"));
    QTRY_COMPARE_WITH_TIMEOUT(support::banners().size(), before + expected.size() + 1, 60'000);
    const QList<QJsonObject> posted = support::banners().mid(before);
    for (qsizetype i = 0; i < expected.size(); ++i) {
      QCOMPARE(posted[i]["summary"].toString(), QStringLiteral("Vesh Agent"));
      QCOMPARE(posted[i]["body"].toString(), expected[i]);
      if (i > 0) QCOMPARE(posted[i]["replaces_id"].toInteger(), posted[0]["id"].toInteger());
    }
  }

  // Every finished turn reports the state again; the log keeps the first
  // report and then only changes, so it does not grow while nothing happens.
  void accountStateIsLoggedWhenItChanges_data() {
    QTest::addColumn<QStringList>("states");
    QTest::addColumn<QStringList>("logged");
    QTest::newRow("signed out, turn after turn")
        << QStringList{"signedout", "signedout", "signedout"} << QStringList{"signedOut"};
    QTest::newRow("active, turn after turn") << QStringList{"active", "active", "active", "active"}
                                             << QStringList{"active(creditsRemaining: 5, creditsTotal: 100, periodEnd: none)"};
    QTest::newRow("each change once")
        << QStringList{"none", "none", "credits:", "credits:", "credits:2030-01-01T00:00:00Z", "offline", "offline",
                       "signedout", "signedout"}
        << QStringList{"noSubscription", "creditsExhausted(periodEnd: none)",
                       "creditsExhausted(periodEnd: 2030-01-01T00:00:00Z)", "offline(message: no network)", "signedOut"};
  }

  void accountStateIsLoggedWhenItChanges() {
    QFETCH(QStringList, states);
    QFETCH(QStringList, logged);
    AccountStateLog log;
    for (const QString& s : states) model_->accountStateReported(state(s));
    QCOMPARE(log.lines, logged);
  }

  void signingOutForgetsTheAccount() {
    model_->accountStateReported(state("active"));
    QSignalSpy changed(model_.get(), &AppModel::accountChanged);
    model_->accountStateReported(state("signedout"));
    QCOMPARE(model_->accountState().kind, AccountState::Kind::SignedOut);
    QCOMPARE(changed.count(), 0);  // there was none to forget
  }
};

}  // namespace

QTEST_GUILESS_MAIN(AccountTest)
#include "account_test.moc"
