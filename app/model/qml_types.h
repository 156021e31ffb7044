// Makes the model visible to QML as module "Vesh.Model": the singleton `App`
// (the one AppModel), its object types, and the enumerations under `Vesh`
// (Vesh.NeedsYou, Vesh.Overview...).
#pragma once

namespace vesh::app {

class AppModel;

// Call before an engine loads a view; `model` must outlive the engines. A
// later call only points `App` at the newer model.
void registerQmlTypes(AppModel& model);

}  // namespace vesh::app
