// Starts the stand-in service (tools/standin/standin.py) on a free 127.0.0.1
// port for one test, scripts its answers and reads its request log.
#pragma once

#include "core/service/http.h"
#include "core/util/json.h"
#include "tests/support/ports.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace vesh::testing {

#ifndef VESH_SOURCE_DIR
#error "VESH_SOURCE_DIR must name the source tree"
#endif

inline constexpr const char* kStandinAuthKey = "test-public-key+/";

class Standin {
 public:
  Standin() {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) || ::pipe2(out, O_CLOEXEC)) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::string script = std::string(VESH_SOURCE_DIR) + "/tools/standin/standin.py";
    std::vector<std::string> argv = {"python3", script, "--port", "0", "--auth-key", kStandinAuthKey,
                                     "--exit-on-stdin-eof"};
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    // Debian's interpreter, which scripts/deps.sh installs, before any other on PATH.
    const char* python = ::access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
    int rc = ::posix_spawnp(&pid_, python, &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    stdin_ = in[1];
    if (rc != 0) {
      ::close(out[0]);
      throw std::runtime_error("cannot start python3");
    }
    // The first line is the port. A stand-in that exits says so at once (end
    // of output); one still silent after two minutes is hung. A tight bound
    // here fails a healthy stand-in that waits for a processor on a loaded
    // machine, as one silent for over 20 s on two busy cores once did.
    std::string line;
    pollfd p{out[0], POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    bool ended = false;
    while (line.find('\n') == std::string::npos && !ended) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) break;
      char buf[64];
      ssize_t n = ::read(out[0], buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) ended = true;
      else line.append(buf, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    if (line.find('\n') == std::string::npos) {
      stop();
      throw std::runtime_error(ended ? "stand-in exited before it started" : "stand-in did not start in 2 minutes");
    }
    port_ = std::stoi(line);
  }

  ~Standin() { stop(); }

  Standin(const Standin&) = delete;
  Standin& operator=(const Standin&) = delete;

  int port() const { return port_; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

  // Appends answers, in order, for requests to `endpoint` (a path, or a path with its query).
  void script(const std::string& endpoint, const json::Value& answers) {
    json::Value body = {{"endpoint", endpoint}, {"answers", answers}};
    control("/_standin/script", body);
  }
  void script(const std::string& endpoint, long status, const json::Value& body) {
    script(endpoint, json::Value::array({{{"status", status}, {"json", body}}}));
  }

  // A session the stand-in's service accepts, as session JSON fields.
  json::Value session(std::int64_t expires_at) { return control("/_standin/session", {{"expires_at", expires_at}}); }

  void release(const std::string& hold) { control("/_standin/release", {{"name", hold}}); }

  // Every request so far (control requests aside), oldest first.
  json::Value log() { return control("/_standin/log", nullptr, false); }

  // The logged requests to one path.
  std::vector<json::Value> requests(const std::string& path) {
    std::vector<json::Value> out;
    for (auto& r : log())
      if (r["path"] == path) out.push_back(r);
    return out;
  }

  // Waits until `count` requests to `path` have arrived; false when they do not.
  bool wait_for(const std::string& path, std::size_t count) {
    for (int i = 0; i < 2000; ++i) {
      if (requests(path).size() >= count) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

 private:
  void stop() {
    ::close(stdin_);
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }

  json::Value control(const std::string& path, const json::Value& body, bool post = true) {
    backend::HttpRequest r;
    r.method = post ? backend::HttpRequest::Method::Post : backend::HttpRequest::Method::Get;
    r.url = url() + path;
    if (post) r.json_body = json::dump(body);
    auto answer = client_.send(r);
    if (!answer || answer->status != 200) throw std::runtime_error("stand-in control failed: " + path);
    auto v = json::parse(answer->body);
    if (!v) throw std::runtime_error("stand-in control answer is not JSON");
    return *v;
  }

  pid_t pid_ = -1;
  int stdin_ = -1;
  int port_ = 0;
  backend::HttpClient client_{backend::HttpOptions{"standin-control"}};
};

}  // namespace vesh::testing
