/*
 * Backs the routes page: checks whether a route path names an existing file or folder, and lists
 * the agents with their routes.
 */
#include "app/dashboard/workspace/routes_page.h"

#include "app/model/agent_routes.h"

#include <QFileInfo>

namespace vesh::dashboard {

bool routeExists(const QString& path) {
  return !path.isEmpty() && QFileInfo::exists(app::AgentRoutes::expandedPath(path));
}

QVariantList RouteChecks::agents() const { return app::AgentRoutes::allValues(); }

}  // namespace vesh::dashboard
