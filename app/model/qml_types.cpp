/*
 * Exposes the application model and its types to QML under module Vesh.Model. Each call repoints
 * the shared model pointer, but the types are registered only once per process. The App singleton
 * factory hands every engine that same model, while Outside gets a fresh object per engine.
 */
#include "app/model/qml_types.h"

#include "app/model/app_model.h"
#include "app/model/outside_text.h"
#include "app/model/preferences.h"
#include "app/model/stores.h"

#include <QJSEngine>
#include <QPointer>
#include <QQmlEngine>

namespace vesh::app {
namespace {

constexpr const char* kModule = "Vesh.Model";
QPointer<AppModel> theModel;

}  // namespace

void registerQmlTypes(AppModel& model) {
  // Set before the once-only guard so that a later call still repoints App; engines that ask
  // afterwards get the newer model.
  theModel = &model;
  static bool registered = false;
  if (registered) return;
  registered = true;
  // A factory, not a registered instance: the notch and the dashboard may use
  // separate engines, and an instance may serve only one.
  qmlRegisterSingletonType<AppModel>(kModule, 1, 0, "App", [](QQmlEngine*, QJSEngine*) -> QObject* {
    // Marked as owned by C++ so that an engine does not delete the model when the engine itself is
    // destroyed.
    QJSEngine::setObjectOwnership(theModel.data(), QJSEngine::CppOwnership);
    return theModel.data();
  });
  qmlRegisterSingletonType<OutsideText>(kModule, 1, 0, "Outside",
                                        [](QQmlEngine*, QJSEngine*) -> QObject* { return new OutsideText; });
  const QString owned = QStringLiteral("owned by the application");
  qmlRegisterUncreatableType<Preferences>(kModule, 1, 0, "Preferences", owned);
  qmlRegisterUncreatableType<UsageStore>(kModule, 1, 0, "UsageStore", owned);
  qmlRegisterUncreatableType<ServerStore>(kModule, 1, 0, "ServerStore", owned);
  qmlRegisterUncreatableType<AppMenu>(kModule, 1, 0, "AppMenu", owned);
  // Registers only the enumerations under the name Vesh; QML cannot create an instance of it.
  qmlRegisterUncreatableMetaObject(staticMetaObject, kModule, 1, 0, "Vesh", QStringLiteral("enumerations only"));
}

}  // namespace vesh::app
