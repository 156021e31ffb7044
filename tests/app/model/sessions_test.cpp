// What the model does with each session list, and its answers to permission
// requests: the attention counter, usage refreshes and banners as lists come
// in, and the road of a request from the real hook program through the
// engine to the model's answer and back, with the allow rules it saves.
#include "app/model/app_model.h"
#include "engine/engine.h"
#include "support.h"
#include "tests/app/hook_request.h"

#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <algorithm>

using namespace vesh::app;

namespace {

using Status = vesh::VeshSessionStatus;

vesh::VeshSession row(const std::string& id, Status status, const std::string& lastUpdate = "working") {
  vesh::VeshSession s;
  s.key = "claude-code:" + id;
  s.agent = "Claude";
  s.name = "proj-" + id;
  s.cwd = "/tmp/proj-" + id;
  s.status = status;
  s.last_update = lastUpdate;
  s.session_id = id;
  return s;
}

vesh::VeshSession asking(const std::string& id, std::uint64_t request, const std::string& tool,
                         const std::string& subject, const std::string& action) {
  vesh::VeshSession s = row(id, Status::NeedsYou);
  s.pending = vesh::VeshPendingApproval{request, tool, subject, action, 1, {}};
  return s;
}


// One banner as the recording server saw it.
QString shown(const QJsonObject& banner) {
  return banner["summary"].toString() + " | " + banner["body"].toString();
}

QStringList shownBanners() {
  QStringList list;
  for (const auto& banner : support::banners()) list << shown(banner);
  return list;
}

using support::Hook;
using support::kAllowLine;
using support::kDenyPrefix;

class SessionsTest : public QObject {
  Q_OBJECT

  QTemporaryDir project_;

  static void quietSettings(Preferences& preferences) {
    preferences.setMuted(true);
    preferences.setApproveFromNotch(true);
    preferences.setNotifyOnPermission(true);
    preferences.setNotifyOnFinish(false);
    preferences.setAllowRules({});
  }

  static std::optional<Session> pendingIn(const AppModel& model, const QString& sessionId) {
    for (const auto& s : model.pendingApprovals())
      if (s.sessionId == sessionId) return s;
    return std::nullopt;
  }

 private slots:
  void initTestCase() {
    support::pointSettingsAtStandin();
    QVERIFY(project_.isValid());
  }

  // Ticks and refreshes after each list of a sequence, counted from the start.
  void attentionAndRefreshesFollowWhatIsNew() {
    struct Step {
      std::vector<vesh::VeshSession> list;
      int ticks;
      int refreshes;
    };
    struct Case {
      const char* name;
      std::vector<Step> steps;
    };
    const Case cases[] = {
        {"two sessions newly need the user in one list",
         {{{row("a", Status::NeedsYou), row("b", Status::NeedsYou)}, 1, 0}}},
        {"a changed status line",
         {{{row("a", Status::Working, "reading")}, 0, 0}, {{row("a", Status::Working, "editing")}, 0, 0}}},
        {"still needing the user",
         {{{row("a", Status::NeedsYou)}, 1, 0},
          {{row("a", Status::NeedsYou, "still")}, 1, 0},
          {{row("a", Status::NeedsYou), row("b", Status::Working)}, 1, 0}}},
        {"leaving and coming back",
         {{{row("a", Status::NeedsYou)}, 1, 0}, {{row("a", Status::Working)}, 1, 0}, {{row("a", Status::NeedsYou)}, 2, 0}}},
        {"failed is no new need",
         {{{row("a", Status::Failed)}, 0, 0}}},
        {"a session that stays done",
         {{{row("a", Status::Working)}, 0, 0},
          {{row("a", Status::Done)}, 0, 1},
          {{row("a", Status::Done, "done, later")}, 0, 1},
          {{row("a", Status::Done), row("b", Status::Working)}, 0, 1}}},
        {"done in the first list", {{{row("a", Status::Done)}, 0, 1}}},
        {"two done in one list", {{{row("a", Status::Done), row("b", Status::Done)}, 0, 1}}},
        {"done again after work",
         {{{row("a", Status::Done)}, 0, 1}, {{row("a", Status::Working)}, 0, 1}, {{row("a", Status::Done)}, 0, 2}}},
        {"a session gone and back", {{{row("a", Status::Done)}, 0, 1}, {{}, 0, 1}, {{row("a", Status::Done)}, 0, 2}}},
    };
    for (const auto& c : cases) {
      Preferences preferences;
      quietSettings(preferences);
      AppModel model(preferences, false);
      int step = 0;
      for (const auto& s : c.steps) {
        ++step;
        model.sessionsReported(s.list);
        const QByteArray where = QByteArray(c.name) + ", list " + QByteArray::number(step);
        QCOMPARE(model.sessions().size(), qsizetype(s.list.size()));
        QVERIFY2(model.attentionTick() == s.ticks,
                 where + ": ticks " + QByteArray::number(model.attentionTick()));
        QVERIFY2(model.usageRefreshRequests() == s.refreshes,
                 where + ": refreshes " + QByteArray::number(model.usageRefreshRequests()));
      }
    }
  }

  // A banner draws what an agent wrote as the cards do, hidden characters
  // as markers, and holds a few lines of a huge request, not all of it.
  void bannersShowHiddenCharactersAndStayShort() {
    Preferences preferences;
    quietSettings(preferences);
    preferences.setNotifyOnFinish(true);
    AppModel model(preferences, false);
    QCOMPARE(QGuiApplication::applicationState() == Qt::ApplicationActive, false);
    const qsizetype before = support::banners().size();

    auto turned = asking("t", 31, "Bash", "echo safe # \u202E~ fr- mr", "run");
    turned.name = "\u202Egnp.tset";
    model.sessionsReported({turned});
    model.sessionsReported({asking("h", 32, "Bash", "echo " + std::string(8u << 20, 'x'), "run")});
    auto done = row("d", Status::Done, "done\u200B\x1b[0m");
    done.name = "proj-d\nOpen me";  // a title is one line
    model.sessionsReported({done});

    QTRY_VERIFY_WITH_TIMEOUT(support::banners().size() >= before + 3, 60'000);
    const QList<QJsonObject> got = support::banners().mid(before);
    QCOMPARE(shown(got[0]), QStringLiteral("⟨U+202E⟩gnp.tset needs permission | Bash: echo safe # ⟨U+202E⟩~ fr- mr"));
    QCOMPARE(shown(got[1]), "proj-h needs permission | Bash: echo " + QString(251, QLatin1Char('x')) + "…");
    QCOMPARE(shown(got[2]), QStringLiteral("proj-d⟨U+000A⟩Open me finished | done⟨U+200B⟩⟨U+001B⟩[0m"));
  }

  // Banners for new requests and finished sessions, as the notification
  // server received them: only while the application is not the active one,
  // each identifier replacing its own banner, bodies shown as typed.
  void bannersForNewRequestsAndFinishedSessions() {
    Preferences preferences;
    quietSettings(preferences);
    preferences.setNotifyOnFinish(true);
    AppModel model(preferences, false);
    QCOMPARE(QGuiApplication::applicationState() == Qt::ApplicationActive, false);
    const qsizetype before = support::banners().size();  // those of the tests before

    model.sessionsReported({asking("a", 7, "Bash", "a<b>c && d", "run a<b>c")});
    model.sessionsReported({asking("a", 7, "Bash", "a<b>c && d", "run a<b>c")});  // seen already
    model.sessionsReported({asking("a", 8, "Write", "", "write notes.md")});       // empty subject
    preferences.setNotifyOnPermission(false);
    model.sessionsReported({asking("a", 9, "Bash", "quiet", "run quiet")});
    preferences.setNotifyOnPermission(true);

    // A request that left and came back is new again, under its identifier.
    model.sessionsReported({row("a", Status::Working), row("c", Status::Done, "All <tests> pass & ship")});
    model.sessionsReported({asking("a", 7, "Bash", "again", "run again")});

    // While a window of ours is active nothing is announced.
    QWindow window;
    window.resize(50, 50);
    window.show();
    window.requestActivate();
    QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::applicationState(), Qt::ApplicationActive, 60'000);
    const int ticks = model.attentionTick();
    model.sessionsReported({asking("d", 10, "Bash", "while active", "run"), row("b", Status::Done)});
    QCOMPARE(model.attentionTick(), ticks + 1);  // the request's session newly needs the user all the same
    QCOMPARE(model.usageRefreshRequests(), 2);

    // A hidden window is not seen, whatever focus Qt still gives it.
    window.hide();
    model.sessionsReported({asking("e", 11, "Bash", "hidden", "run hidden")});

    // The account's banner comes regardless, after any that were wrongly sent.
    model.accountStateReported(vesh::VeshAccountState{vesh::VeshAccountState::NoSubscription{}});

    const QStringList expected{
        "proj-a needs permission | Bash: a&lt;b&gt;c &amp;&amp; d",
        "proj-a needs permission | write notes.md",
        "proj-c finished | All &lt;tests&gt; pass &amp; ship",
        "proj-a needs permission | Bash: again",
        "proj-e needs permission | Bash: hidden",
        "Vesh Agent | ",
    };
    QTRY_VERIFY_WITH_TIMEOUT(support::banners().size() >= before + expected.size(), 60'000);
    QStringList got = shownBanners().mid(before);
    QStringList want = expected;
    got.sort();
    want.sort();
    QCOMPARE(got, want);

    // The identifiers map to the server's ids: the second "approval-7"
    // replaces the first, the others stand alone.
    const QList<QJsonObject> banners = support::banners().mid(before);
    QHash<QString, QJsonObject> byShown;
    for (const auto& b : banners) byShown.insert(shown(b), b);
    const QJsonObject first = byShown.value(expected[0]);
    const QJsonObject again = byShown.value(expected[3]);
    QCOMPARE(first["replaces_id"].toInt(), 0);
    QCOMPARE(again["replaces_id"].toInt(), first["id"].toInt());
    QCOMPARE(byShown.value(expected[1])["replaces_id"].toInt(), 0);
    QCOMPARE(byShown.value(expected[2])["replaces_id"].toInt(), 0);
  }

  // With answering in the application off, the real hook is told to ask
  // (it prints nothing) and nothing is announced.
  void answeringOffHandsTheRequestBack() {
    const qsizetype before = support::banners().size();
    Preferences preferences;
    quietSettings(preferences);
    preferences.setApproveFromNotch(false);
    preferences.setNotifyOnFinish(true);
    AppModel model(preferences, true);
    QVERIFY2(model.engineError().isEmpty(), qPrintable(model.engineError()));

    Hook hook(QStringLiteral("off-1"), project_.path(), QStringLiteral("Bash"), QStringLiteral("pnpm build"));
    QCOMPARE(hook.output(), QByteArray());

    // A banner afterwards shows that none came before it.
    model.accountStateReported(vesh::VeshAccountState{vesh::VeshAccountState::NoSubscription{}});
    QTRY_VERIFY_WITH_TIMEOUT(support::banners().size() > before, 60'000);
    QCOMPARE(shownBanners().mid(before), QStringList{"Vesh Agent | "});
  }

  void permissionRoadWithTheRealHook() {
    Preferences preferences;
    quietSettings(preferences);
    preferences.setNotifyOnPermission(false);
    AppModel model(preferences, true);
    QVERIFY2(model.engineError().isEmpty(), qPrintable(model.engineError()));
    QList<quint64> pendingSeen;
    connect(&model, &AppModel::sessionsChanged, this, [&] {
      for (const auto& s : model.pendingApprovals())
        if (!pendingSeen.contains(s.pending->id)) pendingSeen << s.pending->id;
    });
    const QString cwd = project_.path();

    // Allow once.
    {
      Hook hook(QStringLiteral("road-1"), cwd, QStringLiteral("Bash"), QStringLiteral("pnpm test"));
      QTRY_VERIFY_WITH_TIMEOUT(pendingIn(model, "road-1"), 60'000);
      const Session session = *pendingIn(model, "road-1");
      QCOMPARE(session.pending->subject, QStringLiteral("pnpm test"));
      QCOMPARE(model.suggestedRule(session), (AllowRuleItem{"Bash", "pnpm test"}));
      model.decide(session, AppModel::ApprovalChoice::Allow);
      QCOMPARE(hook.output(), kAllowLine);
      QTRY_VERIFY_WITH_TIMEOUT(!pendingIn(model, "road-1"), 60'000);
      QVERIFY(preferences.allowRules().isEmpty());
    }

    // Always allow: the rule is saved, and the engine answers the next
    // identical request by itself.
    {
      Hook hook(QStringLiteral("road-2"), cwd, QStringLiteral("Bash"), QStringLiteral("pnpm test"));
      QTRY_VERIFY_WITH_TIMEOUT(pendingIn(model, "road-2"), 60'000);
      model.decide(*pendingIn(model, "road-2"), AppModel::ApprovalChoice::AlwaysAllow);
      QCOMPARE(hook.output(), kAllowLine);
    }
    const QList<AllowRuleItem> saved{{"Bash", "pnpm test"}};
    QCOMPARE(preferences.allowRules(), saved);
    preferences.flush();
    QCOMPARE(Preferences().allowRules(), saved);
    QTRY_VERIFY_WITH_TIMEOUT(settingsText().contains("pnpm test"), 60'000);
    const qsizetype asked = pendingSeen.size();
    {
      Hook hook(QStringLiteral("road-3"), cwd, QStringLiteral("Bash"), QStringLiteral("pnpm test"));
      QCOMPARE(hook.output(), kAllowLine);
    }
    QCOMPARE(pendingSeen.size(), asked);

    // No rule allows just `ls *` (it would read back as every `ls`): allowed
    // once, nothing saved, and asked again next time.
    {
      Hook hook(QStringLiteral("road-4"), cwd, QStringLiteral("Bash"), QStringLiteral("ls *"));
      QTRY_VERIFY_WITH_TIMEOUT(pendingIn(model, "road-4"), 60'000);
      const Session session = *pendingIn(model, "road-4");
      QCOMPARE(model.suggestedRule(session), std::nullopt);
      QVERIFY(model.suggestedRuleValue(session).isNull());
      model.decide(session, AppModel::ApprovalChoice::AlwaysAllow);
      QCOMPARE(hook.output(), kAllowLine);
    }
    QCOMPARE(preferences.allowRules(), saved);
    {
      Hook hook(QStringLiteral("road-5"), cwd, QStringLiteral("Bash"), QStringLiteral("ls *"));
      QTRY_VERIFY_WITH_TIMEOUT(pendingIn(model, "road-5"), 60'000);
      model.decide(*pendingIn(model, "road-5"), AppModel::ApprovalChoice::Deny);
      QVERIFY2(hook.output().startsWith(kDenyPrefix), "deny line");
    }

    // A rule already there is not added twice; removing drops every copy,
    // and the engine asks again.
    model.addAllowRule({"Bash", "pnpm test"});
    QCOMPARE(preferences.allowRules(), saved);
    preferences.setAllowRules({{"Bash", "pnpm test"}, {"Read", "src/**"}, {"Bash", "pnpm test"}});
    model.removeAllowRule({"Bash", "pnpm test"});
    QCOMPARE(preferences.allowRules(), (QList<AllowRuleItem>{{"Read", "src/**"}}));
    {
      Hook hook(QStringLiteral("road-6"), cwd, QStringLiteral("Bash"), QStringLiteral("pnpm test"));
      QTRY_VERIFY_WITH_TIMEOUT(pendingIn(model, "road-6"), 60'000);
      model.decide(*pendingIn(model, "road-6"), AppModel::ApprovalChoice::Deny);
      QVERIFY2(hook.output().startsWith(kDenyPrefix), "deny line");
    }

    // A session without a request: allowing does nothing.
    Session idle;
    idle.key = QStringLiteral("claude-code:idle");
    model.decide(idle, AppModel::ApprovalChoice::Allow);
    QCOMPARE(model.suggestedRule(idle), std::nullopt);
  }

  // A usage row finds the live session of its own agent only.
  void liveSessionsOfUsageRows() {
    Preferences preferences;
    quietSettings(preferences);
    AppModel model(preferences, false);
    vesh::VeshSession codex = row("s1", Status::Working);
    codex.key = "codex:s1";
    model.sessionsReported({row("s1", Status::Working), codex, row("s2", Status::Done)});
    struct Case {
      const char* id;
      vesh::AgentKind agent;
      QString key;  // empty: none
    } cases[] = {
        {"s1", vesh::AgentKind::Codex, "codex:s1"},
        {"s1", vesh::AgentKind::ClaudeCode, "claude-code:s1"},
        {"s2", vesh::AgentKind::Codex, ""},
        {"s2", vesh::AgentKind::ClaudeCode, "claude-code:s2"},
        {"s3", vesh::AgentKind::ClaudeCode, ""},
    };
    for (const auto& c : cases) {
      vesh::VeshSessionUsage usage;
      usage.id = c.id;
      usage.agent = c.agent;
      const auto live = model.liveSession(usage);
      QCOMPARE(live ? live->key : QString(), c.key);
    }
    // The stores reach the views as the model's own objects.
    QCOMPARE(model.property("usage").value<QObject*>(), &model.usage());
    QCOMPARE(model.property("servers").value<QObject*>(), &model.servers());
    QCOMPARE(model.property("actions").value<QObject*>(), &model.actions());
  }

  // A patch's every file reaches the suggestion: the rule must cover them
  // all, not just the first.
  void suggestionsCoverEveryFileOfAPatch() {
    Preferences preferences;
    quietSettings(preferences);
    AppModel model(preferences, false);
    Session session;
    session.key = QStringLiteral("codex:p");
    session.cwd = project_.path();
    session.pending = PendingApproval{1, "apply_patch", "src/a.rs", "edit a.rs", 1, {}};
    QCOMPARE(model.suggestedRule(session), (AllowRuleItem{"apply_patch", "src/**"}));
    session.pending->paths = {"src/a.rs", "../elsewhere/b.rs"};
    const auto rule = model.suggestedRule(session);
    QVERIFY2(!rule || rule->pattern != QStringLiteral("src/**"), qPrintable(rule ? rule->pattern : QString()));
  }

 private:
  static QByteArray settingsText() {
    QFile file(QSettings(vesh::app::Preferences::settingsPath(), QSettings::IniFormat).fileName());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
};

}  // namespace

QTEST_MAIN(SessionsTest)
#include "sessions_test.moc"
