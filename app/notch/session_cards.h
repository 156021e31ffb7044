// The notch's sessions tab as a list model: one card per live session, in
// the model's order, each row keyed by its session's key. A new session list
// is applied as a keyed diff (rows removed, moved, inserted, changed in
// place), never as a reset, so a card's view and its animations live on
// while its session changes.
#pragma once

#include "app/notch/session_card.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vesh::notch {

class SessionCards : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  // The application model (App); the list follows its sessions and usage.
  Q_PROPERTY(QObject* app READ app WRITE setApp NOTIFY appChanged)
  // While set, the one row is a made-up permission request instead of the
  // application's sessions: its card can be made unseen before a real one.
  Q_PROPERTY(bool sample READ sample WRITE setSample NOTIFY sampleChanged)
  Q_PROPERTY(int count READ count NOTIFY countChanged)
  Q_PROPERTY(QString emptyText READ emptyText CONSTANT)

 public:
  enum Role {
    KeyRole = Qt::UserRole + 1,
    KindRole,  // SessionCards.Attention, SessionCards.Running
    SessionRole,
    TitleRole,
    AgentRole,
    FailedRole,
    StatusWordRole,
    BannerTitleRole,
    BannerSymbolRole,
    DetailRole,
    DetailRestRole,
    PreviewRole,
    TailBreaksRole,
    TailCharsRole,
    HasAnswersRole,
    ShowsShortcutsRole,
    DenyKeysRole,
    AlwaysAllowKeysRole,
    AllowKeysRole,
    AgeRole,
    UsageRole,  // SessionUsage, null without one
    BranchLineRole,
    SpendRole,
    TokensRole,
    PromptRole,
    MessageRole,
    ActivityRole,
    WorkingRole,
    StateTextRole,
  };
  Q_ENUM(Role)
  enum Kind { Attention, Running };
  Q_ENUM(Kind)

  explicit SessionCards(QObject* parent = nullptr);

  QObject* app() const;
  void setApp(QObject* app);
  bool sample() const { return sample_; }
  void setSample(bool sample);
  int count() const { return static_cast<int>(cards_.size()); }
  static QString emptyText() { return QStringLiteral("No agents running. Start Claude Code or Codex."); }

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  const QList<SessionCard>& cards() const { return cards_; }
  // Applies a new list as a keyed diff: rows gone and rows new go in runs,
  // and only rows out of order move (O(n log n) in the rows).
  void setCards(QList<SessionCard> cards);
  // The tooltip of "Always allow" on the card of `key`, worked out when it is
  // about to show: the rule behind it can be as long as the request.
  Q_INVOKABLE QString alwaysAllowTip(const QString& key) const;
  // The row's whole detail, read only when its card is opened: a long one
  // kept out of the delegates keeps the script engine from collecting.
  Q_INVOKABLE QString detail(const QString& key) const;
  // The row of the card with the key hints (the request the keys answer), -1 when none.
  Q_INVOKABLE int hintedRow() const;
  // Seam for tests: the clock the ages are told against (ms since the epoch).
  void setClock(std::function<std::int64_t()> clock);

 signals:
  void appChanged();
  void sampleChanged();
  void countChanged();

 private:
  // One row of a new list, by its identity.
  struct Row {
    QString id;
    std::unique_ptr<SessionCard> card;  // none: the row keeps the card it has
    std::optional<QString> age;         // with no card: the kept card's age, told again
  };
  void rebuild();
  void sessionsChanged();
  // Only the rows between the first and the last that differ are diffed, so
  // a change to one session costs little more than that session.
  void apply(std::vector<Row> next);
  static QVariant value(const SessionCard& card, int role);
  void replace(int row, SessionCard card);

  QPointer<app::AppModel> app_;
  bool sample_ = false;
  QList<QMetaObject::Connection> connections_;
  QList<SessionCard> cards_;
  QStringList ids_;  // the rows' identities, kept beside cards_
  bool unique_ = true;  // no key in cards_ twice: each row's identity is its key
  std::function<std::int64_t()> clock_;
};

}  // namespace vesh::notch
