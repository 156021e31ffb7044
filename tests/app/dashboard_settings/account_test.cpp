// The account pane against the stand-in: each state the service can put the
// account in, a fetch that fails and its retry, signing out and in, and the
// plan button's page.
#include "app/platform/keychain.h"
#include "support.h"

#include <QDateTime>

using namespace vesh::app;

namespace {

// Builds the body the account endpoint replies with. A null subscription gives only the Email and
// "Plan: No plan yet" rows, with a Subscribe button.
QJsonObject account(const QJsonValue& subscription) {
  return {{"email", "ana@example.com"}, {"name", "Ana"}, {"subscription", subscription}};
}

// Credits are fixed at 980 of 150,000, shown as "980 of 150,000 left". plan_name follows planId:
// only "lifetime" gives "Lifetime", and any other id gives "Monthly". period_end carries
// fractional seconds and still shows as "Credits refill: Jan 31, 2026". With cancel set, the last
// row reads "Ends:" instead of "Renews:".
QJsonObject subscription(const QString& status, bool active, const QString& planId, const QJsonValue& renewsAt,
                         bool cancel = false) {
  return {{"status", status},           {"active", active},         {"plan_id", planId},
          {"plan_name", planId == "lifetime" ? "Lifetime" : "Monthly"},
          {"credits_total", 150000},    {"credits_used", 149020},   {"credits_remaining", 980},
          {"period_end", "2026-01-31T09:30:00.500Z"}, {"renews_at", renewsAt},
          {"cancel_at_period_end", cancel}};
}

// Wraps a body as a scripted HTTP 200 reply for support::script.
QJsonObject answer(const QJsonObject& body) { return {{"status", 200}, {"json", body}}; }


}  // namespace

// The page is built over the model, and the model over the preferences. That is why cleanup resets
// them in the reverse of the order start creates them.
class AccountTest : public QObject {
  Q_OBJECT

  std::unique_ptr<Preferences> preferences_;
  std::unique_ptr<AppModel> model_;
  std::unique_ptr<support::Page> page_;

  // Reads each row as "Title: value". The plan tag's capsule text is added in brackets only when
  // the tag exists and is visible, which gives, for example, "Plan: [Active] Vesh Agent Monthly".
  QStringList rows() {
    QStringList list;
    for (auto* row : page_->all("rowTitle")) {
      QString line = row->property("text").toString() + ":";
      QQuickItem* owner = row->parentItem();
      if (auto* tag = support::inside(owner, "planTag"); tag && tag->isVisible())
        line += " [" + support::inside(tag, "capsuleText")->property("text").toString() + "]";
      line += " " + support::inside(owner, "settingsValue")->property("text").toString();
      list << line;
    }
    return list;
  }

  // A signed-in model whose first account fetch gets `first`.
  void start(const QJsonObject& first) {
    // The reply is scripted before the model exists, so the model's first fetch of /v1/account
    // receives it.
    support::script("/v1/account", {first});
    {
      // The keychain lives in its own scope and waits for idle, so the session is saved before
      // AppModel checks hasSession.
      vesh::platform::Keychain keychain(QStringLiteral("vesh-agent"));
      keychain.saveSession(support::standinSession());
      keychain.waitForIdle();
    }
    preferences_ = std::make_unique<Preferences>();
    support::quietSettings(*preferences_);
    model_ = std::make_unique<AppModel>(*preferences_, true);
    QVERIFY(model_->hasSession());
    // The pane is chosen before the page is created, so the page opens on Account.
    model_->setSettingsPane(SettingsPane::Account);
    page_ = std::make_unique<support::Page>(*model_, "SettingsPage");
  }

 private slots:
  // TZ=UTC and tzset fix the time zone, so offset dates land on the expected day. For example,
  // 2026-02-28T10:30:00+01:00 is 09:30 UTC, still Feb 28. The US English locale gives "Jan 31,
  // 2026" and "150,000".
  void initTestCase() {
    qputenv("TZ", "UTC");
    tzset();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    support::pointSettingsAtStandin();
  }

  // Runs after every test function and every data row, so each row starts from a new model and
  // page.
  void cleanup() {
    page_.reset();
    model_.reset();
    preferences_.reset();
  }

  // Each row gives a body, the rows the pane should show, and the plan button's label. Only an
  // active subscription shows credit rows and "Manage plan".
  void accountStates_data() {
    QTest::addColumn<QJsonObject>("body");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("button");
    QTest::newRow("no subscription") << account(QJsonValue::Null)
                                     << QStringList{"Email: ana@example.com", "Plan: No plan yet"} << "Subscribe";
    // Past due is inactive. Only the tag tells it apart, and the button stays "Subscribe".
    QTest::newRow("past due") << account(subscription("past_due", false, "monthly", "2026-02-28T09:30:00Z"))
                              << QStringList{"Email: ana@example.com", "Plan: [Past Due] Vesh Agent Monthly"}
                              << "Subscribe";
    QTest::newRow("renewing") << account(subscription("active", true, "monthly", "2026-02-28T10:30:00+01:00"))
                              << QStringList{"Email: ana@example.com", "Plan: [Active] Vesh Agent Monthly",
                                             "Voice credits: 980 of 150,000 left", "Credits refill: Jan 31, 2026",
                                             "Renews: Feb 28, 2026"}
                              << "Manage plan";
    QTest::newRow("ending") << account(subscription("active", true, "monthly", "2026-02-28T09:30:00Z", true))
                            << QStringList{"Email: ana@example.com", "Plan: [Active] Vesh Agent Monthly",
                                           "Voice credits: 980 of 150,000 left", "Credits refill: Jan 31, 2026",
                                           "Ends: Feb 28, 2026"}
                            << "Manage plan";
    // A null renews_at on the lifetime plan gives "Renews: Never · lifetime".
    QTest::newRow("lifetime") << account(subscription("active", true, "lifetime", QJsonValue::Null))
                              << QStringList{"Email: ana@example.com", "Plan: [Active] Vesh Agent Lifetime",
                                             "Voice credits: 980 of 150,000 left", "Credits refill: Jan 31, 2026",
                                             "Renews: Never · lifetime"}
                              << "Manage plan";
    // A renews_at with no time part produces no Renews row at all, so only four rows appear.
    QTest::newRow("date without time") << account(subscription("active", true, "monthly", "2026-02-28"))
                                       << QStringList{"Email: ana@example.com", "Plan: [Active] Vesh Agent Monthly",
                                                      "Voice credits: 980 of 150,000 left",
                                                      "Credits refill: Jan 31, 2026"}
                                       << "Manage plan";
  }

  void accountStates() {
    QFETCH(QJsonObject, body);
    QFETCH(QStringList, rows);
    QFETCH(QString, button);
    start(answer(body));
    // The account arrives asynchronously, so the test waits up to 60 seconds for it.
    QTRY_VERIFY_WITH_TIMEOUT(model_->account().has_value(), 60'000);
    QCOMPARE(this->rows(), rows);
    QCOMPARE(page_->texts("groupCaption"),
             QStringList{"1 credit = 1 spoken character · $19/month includes 150,000 credits."});
    QCOMPARE(page_->texts("planButton"), QStringList{button});
    QVERIFY(!page_->find("accountError"));

    // The count of opened URLs is taken before the click, so the check is on growth by one. Both
    // button labels open the same pricing URL.
    const qsizetype before = support::opened().size();
    QVERIFY(page_->click("planButton"));
    QTRY_COMPARE_WITH_TIMEOUT(support::opened().size(), before + 1, 60'000);
    QCOMPARE(support::opened().last(), AppModel::pricingURL().toString());
  }

  // A fetch that fails leaves a session without an account and its error;
  // Retry loads it. Signing out shows the signed-out state at once; signing
  // in waits for the browser.
  void retryThenSignOutAndIn() {
    // The first fetch fails with a 500 and a text body. The session stays, but no account is set.
    start(QJsonObject{{"status", 500}, {"text", "down for maintenance"}});
    QTRY_VERIFY_WITH_TIMEOUT(!model_->accountError().isEmpty(), 60'000);
    QVERIFY(!model_->account());
    QVERIFY(page_->find("sessionText"));
    QVERIFY(page_->find("retryButton"));
    QVERIFY(page_->find("accountError"));
    QCOMPARE(page_->texts("accountErrorText"), QStringList{model_->accountError()});

    // The reply is scripted again before Retry, so the retried fetch gets a 200 with no
    // subscription.
    support::script("/v1/account", {answer(account(QJsonValue::Null))});
    QVERIFY(page_->click("retryButton"));
    QTRY_VERIFY_WITH_TIMEOUT(model_->account().has_value(), 60'000);
    QCOMPARE(rows(), (QStringList{"Email: ana@example.com", "Plan: No plan yet"}));
    QVERIFY(!page_->find("accountError"));
    QVERIFY(!page_->find("sessionText"));

    QVERIFY(page_->click("signOutButton"));
    // Signing out is checked without waiting: hasSession is false and the rows are gone right
    // after the click.
    QVERIFY(!model_->hasSession());
    QVERIFY(page_->find("signedOutText"));
    QVERIFY(page_->texts("signedOutText").first().endsWith("stay on this computer."));
    QVERIFY(rows().isEmpty());
    const qsizetype before = support::opened().size();
    // isSigningIn is set at once and the sign-in button is replaced by the waiting text. Only the
    // browser opening is waited for, and its URL must contain the authorize path.
    QVERIFY(page_->click("signInButton"));
    QVERIFY(model_->isSigningIn());
    QCOMPARE(page_->texts("signingIn"), QStringList{"Finish signing in in your browser…"});
    QVERIFY(!page_->find("signInButton"));
    QTRY_COMPARE_WITH_TIMEOUT(support::opened().size(), before + 1, 60'000);
    QVERIFY(support::opened().last().contains("/auth/v1/authorize"));
  }
};

QTEST_MAIN(AccountTest)
#include "account_test.moc"
