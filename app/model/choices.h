// The small enumerations the model stores and the views pick from. Each has
// fixed text values, used in the settings file and by the views.
#pragma once

#include <QObject>
#include <QString>

#include <optional>

namespace vesh {
namespace app {
Q_NAMESPACE

// The theme's palettes.
enum class Appearance { Classic, Blue, Plum };
Q_ENUM_NS(Appearance)

enum class NarratorVoice { Lauren, Hope, Adam };
Q_ENUM_NS(NarratorVoice)

enum class SettingsPane { General, Appearance, Notch, Notifications, Permissions, Account, About };
Q_ENUM_NS(SettingsPane)

enum class DashboardPage { Overview, Usage, Board, Voice, Servers, Routes, Settings };
Q_ENUM_NS(DashboardPage)

// The engine's enums, twinned so that views can name them.
enum class SessionStatus { Working, NeedsYou, Failed, Done };
Q_ENUM_NS(SessionStatus)

enum class SpeechKind { Approval, Summary, StopFailure };
Q_ENUM_NS(SpeechKind)

enum class TodoStatus { Pending, InProgress, Completed };
Q_ENUM_NS(TodoStatus)

// The coding agents whose hooks the application installs.
enum class AgentKind { ClaudeCode, Codex };
Q_ENUM_NS(AgentKind)

// Text values ("classic", "lauren", "general", "overview") and their inverse,
// which must match exactly.
QString rawValue(Appearance value);
QString rawValue(NarratorVoice value);
QString rawValue(SettingsPane value);
QString rawValue(DashboardPage value);
std::optional<Appearance> appearanceFrom(const QString& raw);
std::optional<NarratorVoice> narratorVoiceFrom(const QString& raw);
std::optional<SettingsPane> settingsPaneFrom(const QString& raw);
std::optional<DashboardPage> dashboardPageFrom(const QString& raw);

// "Claude Code", "Codex".
QString agentName(AgentKind agent);
// "claudeCode", "codex": the keys views read the hook status by.
QString rawValue(AgentKind value);

// "Lauren", "Hope", "Adam".
QString voiceName(NarratorVoice voice);
// "Friendly", "Bubbly", "Deep".
QString voiceDescription(NarratorVoice voice);
// The text-to-speech vendor's id, handed to the engine.
QString vendorVoiceId(NarratorVoice voice);
// The voice's sample clip bundled with the application (":/vesh/voices/<raw>.mp3");
// none when it is not bundled or cannot be read.
std::optional<QByteArray> voiceSample(NarratorVoice voice);

}  // namespace app
}  // namespace vesh
