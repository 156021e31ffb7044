// Text that comes from outside (agents' hook payloads and transcripts) as the
// views draw it. Such text may carry characters that act instead of showing:
// bidirectional controls reorder what follows, zero-width and other invisible
// characters hide, separators and controls break lines. Each of them is
// written as a visible, inert marker such as "⟨U+202E⟩"; a line feed and a
// tab stay as they are.
#pragma once

#include <QObject>
#include <QString>
#include <QStringView>

namespace vesh::app::outside {

// The most of one text a card lays out (UTF-16 units of the source).
inline constexpr qsizetype kCardLimit = 64 * 1024;
// The most of one text a label of a few lines looks at.
inline constexpr qsizetype kLabelLimit = 4 * 1024;

// True for a character that is drawn as a marker wherever it stands.
bool hidden(char32_t c);
// The marker of a character: "⟨U+202E⟩", at least four hex digits.
QString marker(char32_t c);

// `text` with every hidden character written as its marker, and a combining
// mark that has no base character of its own (at the start, after a line
// break, a tab or a marker) marked as well. "\r\n" becomes one line feed.
// Only the first `limit` UTF-16 units are looked at; when `text` is longer,
// "…" ends the result. The work is proportional to `limit`, not to `text`.
QString shown(QStringView text, qsizetype limit = kLabelLimit);

// The same for a place that holds one line (a banner's title, a menu entry):
// a line feed and a tab are markers there too.
QString line(QStringView text, qsizetype limit = kLabelLimit);

// "512 B", "64.0 KB", "7.9 MB": the size of `units` UTF-16 units of text.
QString size(qsizetype units);

}  // namespace vesh::app::outside

namespace vesh::app {

// The same for QML (Vesh.Model's `Outside`): `Outside.shown(text)` in every
// binding that draws a text that came from an agent.
class OutsideText : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  Q_INVOKABLE QString shown(const QString& text) const { return outside::shown(text); }
  Q_INVOKABLE QString line(const QString& text) const { return outside::line(text); }
};

}  // namespace vesh::app
