/*
 * Replaces the clipboard's content with plain text, handing a new QMimeData over to the clipboard,
 * which takes ownership of it.
 */
#include "app/kit/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace vesh::kit {

void copyText(const QString& text) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  auto* data = new QMimeData;
  data->setText(text);
  clipboard->setMimeData(data);
}

}  // namespace vesh::kit
