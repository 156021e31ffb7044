// Small conversions the records use to turn engine values into what views read.
#pragma once

#include <QString>
#include <QVariant>

#include <optional>
#include <string>

namespace vesh::app::convert {

inline QString text(const std::string& s) { return QString::fromStdString(s); }

inline std::optional<QString> text(const std::optional<std::string>& s) {
  if (!s) return std::nullopt;
  return text(*s);
}

// None reads as undefined in QML.
template <typename T>
QVariant optionalValue(const std::optional<T>& value) {
  return value ? QVariant::fromValue(*value) : QVariant();
}

}  // namespace vesh::app::convert
