// Setting up the kit on a QML engine.
#pragma once

class QQmlEngine;

namespace vesh::kit {

// Adds the "symbol" and "mark" image providers to an engine.
void registerProviders(QQmlEngine &engine);

} // namespace vesh::kit
