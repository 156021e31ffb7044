// Work off the main thread whose result comes back to an object on the main
// thread, and is dropped when that object is gone by then. Qt 6.4's
// QFuture::then(context, ...) asserts that its context still exists, so the
// result is posted to the application object and the context checked there.
#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>
#include <type_traits>
#include <utility>

namespace vesh::app {

// `done` receives the result (moved) on the main thread while `context` lives.
template <typename Work, typename Done>
void runInBackground(QThreadPool* pool, QObject* context, Work work, Done done) {
  using Result = std::invoke_result_t<Work>;
  // Nobody waits on the future: the result travels by the posted call below.
  (void)QtConcurrent::run(pool, [work = std::move(work), done = std::move(done),
                           context = QPointer<QObject>(context)]() mutable {
    auto result = std::make_shared<Result>(work());
    QCoreApplication* application = QCoreApplication::instance();
    if (!application) return;
    QMetaObject::invokeMethod(
        application,
        [done = std::move(done), context, result]() mutable {
          if (context) done(std::move(*result));
        },
        Qt::QueuedConnection);
  });
}

}  // namespace vesh::app
