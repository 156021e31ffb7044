// Shared by the sessions tab's tests: engine session rows, a quiet model's
// settings and a usage report handed to the model's store.
#pragma once

#include "app/model/app_model.h"
#include "app/model/preferences.h"
#include "engine/records.h"
#include "tests/app/hook_request.h"

#include <QSignalSpy>
#include <QTest>

#include <string>
#include <vector>

namespace support {

using Status = vesh::VeshSessionStatus;

inline vesh::VeshSession row(const std::string& id, Status status, const std::string& lastUpdate = "working") {
  vesh::VeshSession s;
  s.key = "claude-code:" + id;
  s.agent = "Claude";
  s.name = "proj-" + id;
  s.cwd = "/tmp/proj-" + id;
  s.status = status;
  s.last_update = lastUpdate;
  s.session_id = id;
  return s;
}

inline vesh::VeshSession asking(const std::string& id, std::uint64_t request, const std::string& tool,
                                const std::string& subject, const std::string& action = "run it",
                                Status status = Status::NeedsYou) {
  vesh::VeshSession s = row(id, status);
  s.pending = vesh::VeshPendingApproval{request, tool, subject, action, 1, {}};
  return s;
}

inline void quietSettings(vesh::app::Preferences& preferences) {
  preferences.setMuted(true);
  preferences.setApproveFromNotch(true);
  preferences.setNotifyOnPermission(false);
  preferences.setNotifyOnFinish(false);
  preferences.setAllowRules({});
}

// Hands the model's usage store a report with these sessions and waits
// until it is stored.
inline bool giveUsage(vesh::app::AppModel& model, std::vector<vesh::VeshSessionUsage> sessions) {
  vesh::VeshUsageReport report;
  report.sessions = std::move(sessions);
  model.usage().setScan([report](std::int32_t, std::uint64_t, std::uint64_t) { return report; });
  model.usage().refresh();
  return QTest::qWaitFor([&] { return !model.usage().isLoading() && model.usage().report() == report; }, 60'000);
}

inline vesh::VeshSessionUsage usageRow(const std::string& id, const std::string& title, const std::string& model,
                                       std::optional<std::string> branch) {
  vesh::VeshSessionUsage u;
  u.id = id;
  u.title = title;
  u.model = model;
  u.branch = std::move(branch);
  u.tokens.input = 1200;
  u.tokens.output = 300;
  u.cost_usd = 1.5;
  return u;
}

}  // namespace support
