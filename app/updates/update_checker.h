// Asks the service for its latest release. It only reads the answer: nothing
// is downloaded or run.
#pragma once

#include "app/updates/release.h"

#include <QNetworkAccessManager>
#include <QObject>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

namespace vesh::updates {

class UpdateChecker : public QObject {
  Q_OBJECT
 public:
  // A release record is a few kilobytes; more is not one.
  static constexpr qint64 kBodyLimit = 1 << 20;

  explicit UpdateChecker(QObject* parent = nullptr);

  // For the whole request, from sending to the last byte.
  void setTimeout(std::chrono::milliseconds timeout) { timeout_ = timeout; }
  std::chrono::milliseconds timeout() const { return timeout_; }

  // One GET of the address, without credentials or cached data. done runs
  // once, later, on this thread: with the record of a 2xx answer, or none on a
  // transport failure, time-out, other status, a body over the limit, a
  // redirect to an address the check may not ask, or a body that is no
  // release.
  void fetch(const QUrl& address, std::function<void(std::optional<Release>)> done);

 private:
  QNetworkAccessManager network_;
  std::chrono::milliseconds timeout_{std::chrono::seconds(10)};
};

}  // namespace vesh::updates
