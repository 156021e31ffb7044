// The permissions pane over a listening model, with the real hook program and
// engine: a rule lets a request through without asking; removed from the
// pane, the same request waits for an answer again.
#include "support.h"
#include "tests/app/hook_request.h"

#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

using namespace vesh::app;

namespace {

using support::Hook;
using support::kAllowLine;

std::optional<Session> pendingIn(const AppModel& model, const QString& id) {
  for (const auto& s : model.pendingApprovals())
    if (s.sessionId == id) return s;
  return std::nullopt;
}

QString settingsText() {
  QFile file(QSettings(vesh::app::Preferences::settingsPath(), QSettings::IniFormat).fileName());
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

}  // namespace

class PermissionsTest : public QObject {
  Q_OBJECT
  QTemporaryDir project_;

  static QStringList rules(support::Page& page) {
    QStringList list;
    for (auto* rule : page.all("rule"))
      list << support::inside(rule, "rowTitle")->property("text").toString() + " " +
                  support::inside(rule, "rulePattern")->property("text").toString();
    return list;
  }

 private slots:
  void aRemovedRuleAsksAgain() {
    Preferences preferences;
    support::quietSettings(preferences);
    preferences.setAllowRules({{"Bash", "pnpm test"}, {"Read", ""}, {"Bash", "pnpm test"}});
    AppModel model(preferences, true);
    QVERIFY2(model.engineError().isEmpty(), qPrintable(model.engineError()));
    model.setSettingsPane(SettingsPane::Permissions);
    support::Page page(model, "SettingsPage");

    QCOMPARE(rules(page), (QStringList{"Bash pnpm test", "Read any", "Bash pnpm test"}));
    QCOMPARE(page.texts("groupCaption").last(), QStringLiteral("Requests that match a rule are allowed without asking."));
    QVERIFY(!page.find("rulesHint"));
    const QList<QQuickItem*> patterns = page.all("rulePattern");
    QVERIFY(patterns[1]->property("color") != patterns[0]->property("color"));  // "any" is muted

    // The rule lets the real request through with no one asked.
    {
      Hook hook("perm-1", project_.path(), "Bash", "pnpm test");
      QCOMPARE(hook.output(), kAllowLine);
    }
    QVERIFY(!pendingIn(model, "perm-1"));

    // "Remove rule" on the first row takes both copies away, everywhere.
    QCOMPARE(support::inside(page.all("rule").first(), "removeRule")->property("tip").toString(),
             QStringLiteral("Remove rule"));
    QVERIFY(page.click(support::inside(page.all("rule").first(), "removeRule")));
    QCOMPARE(preferences.allowRules(), (QList<AllowRuleItem>{{"Read", ""}}));
    QCOMPARE(rules(page), QStringList{"Read any"});
    QTRY_VERIFY_WITH_TIMEOUT(!settingsText().contains("pnpm test"), 60'000);

    // The same request now waits for an answer.
    {
      Hook hook("perm-2", project_.path(), "Bash", "pnpm test");
      QTRY_VERIFY_WITH_TIMEOUT(pendingIn(model, "perm-2"), 60'000);
      QVERIFY(!hook.finished());
      model.decide(*pendingIn(model, "perm-2"), AppModel::ApprovalChoice::Allow);
      QCOMPARE(hook.output(), kAllowLine);
    }

    // The last rule gone: the hint is back, the caption gone.
    QVERIFY(page.click(support::inside(page.all("rule").first(), "removeRule")));
    QVERIFY(rules(page).isEmpty());
    QCOMPARE(page.texts("rulesHint"), QStringList{"Choose “Always allow” on a request and its rule shows up here."});
    QCOMPARE(page.texts("groupCaption").size(), 1);  // only the switch's group keeps one

    // A rule added elsewhere (the notch's "Always allow") shows at once.
    model.addAllowRule({"Bash", "pnpm lint"});
    QCOMPARE(rules(page), QStringList{"Bash pnpm lint"});
    QVERIFY(!page.find("rulesHint"));
  }

  // Off: the switch stores the setting, and the rules stay as they are.
  void theSwitchLeavesTheRules() {
    Preferences preferences;
    support::quietSettings(preferences);
    preferences.setAllowRules({{"Bash", "pnpm test"}});
    AppModel model(preferences, false);
    model.setSettingsPane(SettingsPane::Permissions);
    support::Page page(model, "SettingsPage");
    QVERIFY(page.find("approveFromNotch")->property("checked").toBool());
    QVERIFY(page.click("approveFromNotch"));
    QVERIFY(!preferences.approveFromNotch());
    preferences.flush();
    QVERIFY(!Preferences().approveFromNotch());
    QCOMPARE(preferences.allowRules(), (QList<AllowRuleItem>{{"Bash", "pnpm test"}}));
    preferences.setApproveFromNotch(true);
  }
};

QTEST_MAIN(PermissionsTest)
#include "permissions_test.moc"
