#include "app/model/stores.h"

namespace vesh::app {

UsageStore::UsageStore(Preferences& preferences, QObject* parent) : QObject(parent), preferences_(preferences) {}

void UsageStore::start() {}
void UsageStore::refresh() {}

std::optional<VeshSessionUsage> UsageStore::session(const QString&) const { return std::nullopt; }

ServerStore::ServerStore(QObject* parent) : QObject(parent) {}

void ServerStore::refresh() {}

}  // namespace vesh::app
