// The voice page's rules: the speed label, the paused banner for an account
// state, the voice menu's items and what choosing a voice does.
#pragma once

#include "app/model/app_model.h"
#include "app/model/choices.h"
#include "app/model/records.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace vesh::dashboard {

// "%.2f" without one trailing zero, then "×": 1.0 → "1.0×", 1.25 → "1.25×".
QString speedLabel(double factor);

struct Pause {
  QString title;
  QString detail;
  QString button;
  QString error;    // why the button's page did not open or the sign-in failed; empty: none
  QString address;  // the page no browser opened, to copy; empty: none
  bool operator==(const Pause&) const = default;
};
// How the model's last sign-in and plans page went (AppModel's properties of
// these names).
struct PauseProblems {
  QString signInError;
  QString signInAddress;
  QString planError;
  QString planAddress;
};
// The banner for an account state that keeps the narrator silent; none while
// it may speak (active, offline). It also says why its button's last press
// came to nothing: signed out, the sign-in's; otherwise the plans page's.
std::optional<Pause> pausedBanner(const app::AccountState& state, const PauseProblems& problems = {});

// "Lauren · Friendly".
QString voiceLabel(app::NarratorVoice voice);

// Stores the voice and hands its identifier to the engine, so that the next
// spoken update uses it.
void chooseVoice(app::AppModel& model, app::NarratorVoice voice);

class VoiceTexts : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  // [{voice, name, description, label}] in the menu's order.
  Q_PROPERTY(QVariantList voices READ voices CONSTANT)

 public:
  using QObject::QObject;
  QVariantList voices() const;
  Q_INVOKABLE QString speed(double factor) const { return speedLabel(factor); }
  // {title, detail, button, error, address}, or null.
  Q_INVOKABLE QVariant paused(const QVariant& accountState, const QString& signInError, const QString& signInAddress,
                              const QString& planError, const QString& planAddress) const;
  Q_INVOKABLE QString name(int voice) const;
  Q_INVOKABLE QString description(int voice) const;
  Q_INVOKABLE void choose(vesh::app::AppModel* model, int voice) const;
  // The banner's button: sign-in while signed out, else the pricing page.
  Q_INVOKABLE void bannerAction(vesh::app::AppModel* model) const;
  // The live session's name for a spoken update, "Session" when it is gone.
  Q_INVOKABLE QString sessionName(vesh::app::AppModel* model, const QString& key) const;
};

}  // namespace vesh::dashboard
