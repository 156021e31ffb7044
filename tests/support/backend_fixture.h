// A Backend talking to its own stand-in service, with a fixed clock and a
// record of every session change it reports.
#pragma once

#include "core/service/backend.h"
#include "tests/support/standin.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace vesh {

inline void PrintTo(const BackendError& e, std::ostream* os) { *os << e.display(); }

}  // namespace vesh

namespace vesh::testing {

class BackendTest : public ::testing::Test {
 public:
  // Before any real time the stand-in uses, so its own tokens count as fresh.
  static constexpr std::int64_t kNow = 1'700'000'000;

 protected:
  void SetUp() override { backend = make_backend(standin.url() + "/", standin.url() + "//"); }

  void TearDown() override {
    for (const auto& request : standin.log())
      EXPECT_TRUE(request["problems"].empty()) << request["target"] << ": " << request["problems"];
  }

  BackendConfig config(std::string api, std::string auth) {
    BackendConfig c;
    c.api_base_url = std::move(api);
    c.auth_base_url = std::move(auth);
    c.auth_key = kStandinAuthKey;
    c.clock = [] { return kNow; };
    return c;
  }

  std::unique_ptr<Backend> make_backend(std::string api, std::string auth) {
    return make_backend(config(std::move(api), std::move(auth)));
  }

  std::unique_ptr<Backend> make_backend(BackendConfig c) {
    auto b = std::make_unique<Backend>(std::move(c));
    b->on_session_changed([this](std::optional<std::string> json) {
      std::lock_guard lock(mutex_);
      changes_.push_back(std::move(json));
    });
    return b;
  }

  // A session the stand-in accepts, installed as if restored at launch.
  Session install_session(std::int64_t expires_at) {
    json::Value v = standin.session(expires_at);
    Session s{v["access_token"].get<std::string>(), v["refresh_token"].get<std::string>(), expires_at};
    backend->set_session(s.to_json());
    return s;
  }

  std::vector<std::optional<std::string>> session_changes() {
    std::lock_guard lock(mutex_);
    return changes_;
  }

  // Answers for the token refresh endpoint.
  static constexpr const char* kRefresh = "/auth/v1/token?grant_type=refresh_token";
  static constexpr const char* kPkce = "/auth/v1/token?grant_type=pkce";

  Standin standin;
  std::unique_ptr<Backend> backend;

 private:
  std::mutex mutex_;
  std::vector<std::optional<std::string>> changes_;
};

}  // namespace vesh::testing
