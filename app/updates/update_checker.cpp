/*
 * Sends one GET per fetch and hands the parsed Release, or none, to the callback. The lambdas
 * connected to the reply share a Progress record that holds the body read so far and whether the
 * request was refused. The timer, the redirect check, the length header and each read can refuse,
 * and refusing aborts the reply. The finished handler makes the single decision.
 */
#include "app/updates/update_checker.h"

#include "app/platform/desktop.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <memory>

namespace vesh::updates {

UpdateChecker::UpdateChecker(QObject* parent) : QObject(parent) {}

void UpdateChecker::fetch(const QUrl& address, std::function<void(std::optional<Release>)> done) {
  QNetworkRequest request(address);
  // Cache, cookies and stored authentication are all bypassed, so each check reaches the server
  // and sends nothing saved; a redirect waits for redirectAllowed.
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
  request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
  request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
  request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);

  QNetworkReply* reply = network_.get(request);
  struct Progress {
    QByteArray body;
    bool refused = false;
  };
  auto progress = std::make_shared<Progress>();
  auto refuse = [reply, progress] {
    progress->refused = true;
    reply->abort();
  };

  // Parented to the reply, so the timer is deleted with it and cannot fire once the reply is gone.
  auto* timer = new QTimer(reply);
  timer->setSingleShot(true);
  connect(timer, &QTimer::timeout, reply, refuse);
  timer->start(timeout_);

  // A redirect is followed only to an address the check could have asked.
  connect(reply, &QNetworkReply::redirected, reply, [reply, refuse](const QUrl& target) {
    const QUrl next = reply->url().resolved(target);
    if (platform::isSafeWebUrl(next) && next.userInfo().isEmpty())
      emit reply->redirectAllowed();
    else
      refuse();
  });
  connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, refuse] {
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    // Refuses early from the declared length, before any body arrives; without the header, the
    // read check does the work.
    if (length.isValid() && length.toLongLong() > kBodyLimit) refuse();
  });
  connect(reply, &QNetworkReply::readyRead, reply, [reply, progress, refuse] {
    // After an abort, later reads are ignored so the body stops growing.
    if (progress->refused) return;
    progress->body += reply->readAll();
    if (progress->body.size() > kBodyLimit) refuse();
  });
  connect(reply, &QNetworkReply::finished, reply, [reply, progress, done = std::move(done)] {
    // deleteLater rather than delete, because the reply is still read below in this slot.
    reply->deleteLater();
    if (!progress->refused) progress->body += reply->readAll();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A status of 0 (no HTTP answer) fails the range test, and the size is checked again because
    // the final readAll may push the body past the limit.
    const bool answered = !progress->refused && reply->error() == QNetworkReply::NoError && status >= 200 &&
                          status < 300 && progress->body.size() <= kBodyLimit;
    done(answered ? Release::parse(progress->body) : std::nullopt);
  });
}

}  // namespace vesh::updates
