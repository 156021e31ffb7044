// Requests and digests in a process that cannot open libcurl or libcrypto: the
// test runs itself again with a library path whose copies of both are empty
// files, and the child checks that each use fails with the loader's reason,
// every time, rather than crashing.
#include "core/service/http.h"
#include "core/util/codec.h"

#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace vesh {
namespace {

constexpr const char* kChildMark = "VESH_TEST_LIBRARIES_BROKEN";

TEST(MissingLibraries, EveryRequestAndDigestFailsWithTheLoaderReason) {
  if (!std::getenv(kChildMark)) {
    testing::TempDir dir;
    for (const char* name : {"libcurl.so.4", "libcrypto.so.3"}) std::ofstream(dir / name).flush();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    auto r = testing::run_process(
        {"/proc/self/exe", std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name()}, "",
        {{kChildMark, "1"}, {"LD_LIBRARY_PATH", dir.path().string()}});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("[  PASSED  ] 1 test"), std::string::npos) << r.out;
    return;
  }

  backend::HttpClient client({});
  for (const std::string url : {"http://127.0.0.1:9/", "not a url"}) {
    backend::HttpRequest request;
    request.url = url;
    for (int attempt = 0; attempt < 2; ++attempt) {
      auto r = client.send(request);
      ASSERT_FALSE(r) << url;
      EXPECT_EQ(r.error().kind, backend::HttpFailure::Kind::Transport) << url;
      EXPECT_TRUE(r.error().message.starts_with("libcurl could not be loaded: ")) << r.error().message;
      EXPECT_NE(r.error().message.find("libcurl.so.4"), std::string::npos) << r.error().message;
    }
  }
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto d = codec::sha256("abc");
    ASSERT_FALSE(d);
    EXPECT_TRUE(d.error().starts_with("SHA-256 is not available: libcrypto could not be loaded: ")) << d.error();
    EXPECT_NE(d.error().find("libcrypto.so.3"), std::string::npos) << d.error();
  }
}

}  // namespace
}  // namespace vesh
