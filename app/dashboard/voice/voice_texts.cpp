/*
 * Supplies the voice page's texts and actions. kVoices fixes the menu's three voices and their
 * order, and voiceAt accepts from QML only the numbers of those voices. VoiceTexts wraps the free
 * functions for QML: it turns their results into variant maps and does nothing, or returns empty,
 * for a null model or an unknown voice number.
 */
#include "app/dashboard/voice/voice_texts.h"

#include "app/model/app_model.h"
#include "engine/engine.h"

#include <QVariantMap>

#include <array>

namespace vesh::dashboard {

using app::NarratorVoice;

namespace {
// The menu's order. Any voice number not listed here is refused by voiceAt.
constexpr std::array<NarratorVoice, 3> kVoices{NarratorVoice::Lauren, NarratorVoice::Hope, NarratorVoice::Adam};

std::optional<NarratorVoice> voiceAt(int value) {
  for (NarratorVoice v : kVoices)
    if (static_cast<int>(v) == value) return v;
  return std::nullopt;
}
}  // namespace

QString speedLabel(double factor) {
  QString text = QString::asprintf("%.2f", factor);
  if (text.endsWith(QLatin1Char('0'))) text.chop(1);
  return text + QChar(0x00D7);
}

// The credits and plan states carry the plans page's error and address, and the signed-out state
// carries the sign-in's. The return after the switch covers a kind value outside the enum.
std::optional<Pause> pausedBanner(const app::AccountState& state, const PauseProblems& problems) {
  using Kind = app::AccountState::Kind;
  switch (state.kind) {
    case Kind::CreditsExhausted:
      return Pause{QStringLiteral("Tovi is out of voice credits"),
                   QStringLiteral("Add credits on our website, or wait for your refill") +
                       app::AppModel::renewalSuffix(state.periodEnd) + QLatin1Char('.'),
                   QStringLiteral("Add credits"), problems.planError, problems.planAddress};
    case Kind::SignedOut:
      return Pause{QStringLiteral("Sign in to use Tovi"),
                   QStringLiteral("Tovi speaks your updates once you're signed in with an active plan."),
                   QStringLiteral("Sign in"), problems.signInError, problems.signInAddress};
    case Kind::NoSubscription:
      return Pause{QStringLiteral("Tovi is paused"),
                   QStringLiteral("Your plan isn't active. The notch and dashboard keep working; renew to hear "
                                  "your agents again."),
                   QStringLiteral("See plans"), problems.planError, problems.planAddress};
    case Kind::Offline:
    case Kind::Active: return std::nullopt;
  }
  return std::nullopt;
}

QString voiceLabel(NarratorVoice voice) {
  return app::voiceName(voice) + QStringLiteral(" · ") + app::voiceDescription(voice);
}

// The preference is stored first; the engine gets the vendor identifier, not the enum.
void chooseVoice(app::AppModel& model, NarratorVoice voice) {
  model.preferences().setVoice(voice);
  model.engine()->set_voice(app::vendorVoiceId(voice).toStdString());
}

QVariantList VoiceTexts::voices() const {
  QVariantList list;
  for (NarratorVoice v : kVoices)
    list.append(QVariantMap{{QStringLiteral("voice"), static_cast<int>(v)},
                            {QStringLiteral("name"), app::voiceName(v)},
                            {QStringLiteral("description"), app::voiceDescription(v)},
                            {QStringLiteral("label"), voiceLabel(v)}});
  return list;
}

QVariant VoiceTexts::paused(const QVariant& accountState, const QString& signInError, const QString& signInAddress,
                            const QString& planError, const QString& planAddress) const {
  // Anything that is not an AccountState, null included, gives null, the same as no banner.
  if (!accountState.canConvert<app::AccountState>()) return {};
  const auto pause =
      pausedBanner(accountState.value<app::AccountState>(), {signInError, signInAddress, planError, planAddress});
  if (!pause) return {};
  return QVariantMap{{QStringLiteral("title"), pause->title},
                     {QStringLiteral("detail"), pause->detail},
                     {QStringLiteral("button"), pause->button},
                     {QStringLiteral("error"), pause->error},
                     {QStringLiteral("address"), pause->address}};
}

QString VoiceTexts::name(int voice) const {
  const auto v = voiceAt(voice);
  return v ? app::voiceName(*v) : QString();
}

QString VoiceTexts::description(int voice) const {
  const auto v = voiceAt(voice);
  return v ? app::voiceDescription(*v) : QString();
}

void VoiceTexts::choose(app::AppModel* model, int voice) const {
  const auto v = voiceAt(voice);
  if (model && v) chooseVoice(*model, *v);
}

void VoiceTexts::bannerAction(app::AppModel* model) const {
  if (!model) return;
  // Only the signed-out state signs in; every other state, Active included, opens pricing.
  if (model->accountState().kind == app::AccountState::Kind::SignedOut) return model->signIn();
  model->openPricing();
}

QString VoiceTexts::sessionName(app::AppModel* model, const QString& key) const {
  // A null model gives "Session" rather than failing.
  return model ? model->sessionName(key) : QStringLiteral("Session");
}

}  // namespace vesh::dashboard
