/*
 * Holds the fixed table of each coding agent's configuration locations and opens them. all builds
 * the table once, on first call, as a function-local static. allValues and routeValues wrap its
 * entries as QVariants for QML. open expands a leading "~" and does nothing when the path does not
 * exist. Otherwise it opens a folder through the desktop's URL handler and shows a file selected
 * in the file manager.
 */
#include "app/model/agent_routes.h"

#include "app/platform/desktop.h"
#include "app/platform/file_manager.h"
#include "app/platform/log.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace vesh::app {

void AgentRoute::open() const { AgentRoutes::open(path); }

QString AgentRoutes::id() const {
  // The brand comparisons are exact and case-sensitive, so "Claude" as a brand falls through to
  // "Agent".
  if (brand == u"claude") return QStringLiteral("Claude");
  if (brand == u"codex") return QStringLiteral("Codex");
  if (brand == u"gemini") return QStringLiteral("Gemini");
  if (brand == u"cursor") return QStringLiteral("Cursor");
  if (brand == u"opencode") return QStringLiteral("OpenCode");
  return QStringLiteral("Agent");
}

QVariantList AgentRoutes::routeValues() const {
  QVariantList list;
  for (const auto& route : routes) list.append(QVariant::fromValue(route));
  return list;
}

const QList<AgentRoutes>& AgentRoutes::all() {
  static const QList<AgentRoutes> routes{
      {"claude",
       {{"Skills", "sparkles", "~/.claude/skills"},
        {"Agents", "person.2", "~/.claude/agents"},
        {"Commands", "command", "~/.claude/commands"},
        {"Rules", "doc.text", "~/.claude/CLAUDE.md"},
        {"Plugins", "puzzlepiece.extension", "~/.claude/plugins"},
        {"Config", "gearshape", "~/.claude/settings.json"}}},
      {"codex",
       {{"Skills", "sparkles", "~/.codex/skills"},
        {"Prompts", "text.bubble", "~/.codex/prompts"},
        {"Rules", "doc.text", "~/.codex/AGENTS.md"},
        {"Plugins", "puzzlepiece.extension", "~/.codex/plugins"},
        {"Sessions", "clock.arrow.circlepath", "~/.codex/sessions"},
        {"Config", "gearshape", "~/.codex/config.toml"}}},
      {"gemini",
       {{"Folder", "folder", "~/.gemini"},
        {"Rules", "doc.text", "~/.gemini/GEMINI.md"},
        {"Config", "gearshape", "~/.gemini/settings.json"}}},
      {"cursor",
       {{"Rules", "doc.text", "~/.cursor/rules"},
        {"Skills", "sparkles", "~/.cursor/skills"},
        {"MCP", "server.rack", "~/.cursor/mcp.json"}}},
      {"opencode",
       {{"Folder", "folder", "~/.config/opencode"},
        {"Agents", "person.2", "~/.config/opencode/agent"},
        {"Config", "gearshape", "~/.config/opencode/opencode.json"}}},
  };
  // The reference stays valid for the rest of the program, because the table is a static built
  // once.
  return routes;
}

QVariantList AgentRoutes::allValues() {
  QVariantList list;
  for (const auto& agent : all()) list.append(QVariant::fromValue(agent));
  return list;
}

QString AgentRoutes::expandedPath(const QString& path) {
  if (path == u"~") return QDir::homePath();
  // mid(1) keeps the slash, so "~/x" becomes the home path followed by "/x". A form like "~name"
  // is left as it is.
  if (path.startsWith(u"~/")) return QDir::homePath() + path.mid(1);
  return path;
}

void AgentRoutes::open(const QString& path) {
  const QString expanded = expandedPath(path);
  const QFileInfo info(expanded);
  // A missing path is ignored without a log entry. Only a folder that fails to open is logged.
  if (!info.exists()) return;
  if (info.isDir()) {
    if (!platform::openUrl(QUrl::fromLocalFile(info.absoluteFilePath())))
      qCWarning(lcEngine) << "could not open the folder" << expanded;
    return;
  }
  platform::revealFile(info.absoluteFilePath());
}

}  // namespace vesh::app
