#include "app/kit/kit.h"

#include <QQmlEngine>

namespace vesh::kit {

void registerProviders(QQmlEngine &) {}

} // namespace vesh::kit
