// One update window's state as its card reads it: the texts, the highlights,
// and which button each key chooses. "Download update" asks for the release's
// address with downloadChosen(); every other button ends in dismissed().
#pragma once

#include "app/updates/release.h"

#include <QObject>
#include <QtQuick/QQuickTextDocument>
#include <QtQml/qqmlregistration.h>

namespace vesh::updates {

class UpdatePrompt : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the update check")
  Q_PROPERTY(Kind kind READ kind CONSTANT)
  Q_PROPERTY(QString fromVersion READ fromVersion CONSTANT)
  Q_PROPERTY(QString toVersion READ toVersion CONSTANT)
  Q_PROPERTY(QString detail READ detail CONSTANT)
  Q_PROPERTY(int highlightCount READ highlightCount CONSTANT)
  Q_PROPERTY(QString problem READ problem NOTIFY problemChanged)

 public:
  enum Kind { Available, WhatsNew, UpToDate, Failed };
  Q_ENUM(Kind)
  enum Button { NoButton, Primary, Secondary };
  Q_ENUM(Button)

  UpdatePrompt(Prompt prompt, QString runningVersion, QObject* parent = nullptr);

  Kind kind() const { return Kind(prompt_.kind); }
  // The version pill: the previous launch's version ("Before" when there is
  // none) or the running one, then the release's.
  QString fromVersion() const;
  QString toVersion() const { return prompt_.release.version; }
  // The message's detail of the up-to-date and failed cards.
  QString detail() const;
  int highlightCount() const { return int(prompt_.release.highlights.size()); }
  // Why the last "Download update" opened nothing; empty until then.
  QString problem() const { return problem_; }
  void setProblem(const QString& problem);

  // Writes highlight `index` into a text edit's document: the title in
  // semibold, then ": " and the detail, inserted as text (never as markup).
  Q_INVOKABLE void writeHighlight(QQuickTextDocument* document, int index) const;

  // Return picks the default button, Escape the cancel button, where the
  // state has one.
  Q_INVOKABLE vesh::updates::UpdatePrompt::Button buttonForKey(int key) const;
  // A button was used.
  Q_INVOKABLE void choose(vesh::updates::UpdatePrompt::Button button);

 signals:
  void dismissed();
  void downloadChosen(const QString& url);
  void problemChanged();

 private:
  Prompt prompt_;
  QString runningVersion_;
  QString problem_;
};

}  // namespace vesh::updates
