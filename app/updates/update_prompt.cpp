/*
 * Holds one Prompt and serves its texts to the QML card, writes highlights into text documents,
 * and maps keys to buttons. choose turns a button into downloadChosen with the release URL, or
 * into dismissed. The problem text is the only state that changes after construction, and a change
 * notifies the card.
 */
#include "app/updates/update_prompt.h"

#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

namespace vesh::updates {

// kind() converts PromptKind to Kind by value, so the two enums must keep the same order.
static_assert(int(UpdatePrompt::Available) == int(PromptKind::Available) &&
              int(UpdatePrompt::WhatsNew) == int(PromptKind::WhatsNew) &&
              int(UpdatePrompt::UpToDate) == int(PromptKind::UpToDate) &&
              int(UpdatePrompt::Failed) == int(PromptKind::Failed));

UpdatePrompt::UpdatePrompt(Prompt prompt, QString runningVersion, QObject* parent)
    : QObject(parent), prompt_(std::move(prompt)), runningVersion_(std::move(runningVersion)) {}

QString UpdatePrompt::fromVersion() const {
  if (prompt_.kind != PromptKind::WhatsNew) return runningVersion_;
  // The what's-new pill shows "Before" when the prompt carries no previous version.
  return prompt_.previousVersion.isEmpty() ? QStringLiteral("Before") : prompt_.previousVersion;
}

QString UpdatePrompt::detail() const {
  switch (prompt_.kind) {
    case PromptKind::UpToDate:
      return QStringLiteral("Vesh Agent %1 is the latest version.").arg(runningVersion_);
    case PromptKind::Failed:
      return QStringLiteral("Vesh Agent's server didn't answer. Check your connection and try again.");
    // The Available and WhatsNew cards show highlights instead, so their detail is empty.
    default:
      return {};
  }
}

void UpdatePrompt::setProblem(const QString& problem) {
  // Setting the same text again emits nothing.
  if (problem == problem_) return;
  problem_ = problem;
  emit problemChanged();
}

void UpdatePrompt::writeHighlight(QQuickTextDocument* document, int index) const {
  // A missing document or an out-of-range index leaves the document as it was.
  if (!document || !document->textDocument() || index < 0 || index >= prompt_.release.highlights.size()) return;
  const Highlight& highlight = prompt_.release.highlights[index];
  QTextDocument* text = document->textDocument();
  text->clear();
  QTextCursor cursor(text);
  QTextBlockFormat block;
  // LineDistanceHeight adds 2 pixels between wrapped lines.
  block.setLineHeight(2, QTextBlockFormat::LineDistanceHeight);
  cursor.setBlockFormat(block);
  QTextCharFormat title;
  title.setFontWeight(QFont::DemiBold);
  title.setForeground(QColor(255, 255, 255));
  // insertText with a format inserts plain text, so markup in a title or detail shows literally.
  cursor.insertText(highlight.title, title);
  QTextCharFormat detail;
  detail.setForeground(QColor(255, 255, 255, 178));
  cursor.insertText(QStringLiteral(": ") + highlight.detail, detail);
}

UpdatePrompt::Button UpdatePrompt::buttonForKey(int key) const {
  const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
  const bool escape = key == Qt::Key_Escape;
  switch (prompt_.kind) {
    case PromptKind::Available: return enter ? Primary : escape ? Secondary : NoButton;
    // The what's-new card gives Return no button; only Escape maps to one.
    case PromptKind::WhatsNew: return escape ? Secondary : NoButton;
    case PromptKind::UpToDate:
    case PromptKind::Failed: return enter ? Primary : NoButton;
  }
  return NoButton;
}

void UpdatePrompt::choose(Button button) {
  if (button == NoButton) return;
  // Only Primary on an Available prompt asks for a download; every other button, such as Secondary
  // on Available, dismisses.
  if (prompt_.kind == PromptKind::Available && button == Primary)
    emit downloadChosen(prompt_.release.url);
  else
    emit dismissed();
}

}  // namespace vesh::updates
