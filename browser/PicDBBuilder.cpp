// SPDX-License-Identifier: GPL-3.0-or-later
#include "browser/PicDBBuilder.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <new>
#include <optional>
#include <string>

#include <QPromise>
#include <QThreadPool>

#include "browser/PicDB.h"

namespace vl {

/// Thumbnails made one after another, handed over together: those of BuildNames()[First] on.
struct TThumbnailBatch {
  std::size_t First = 0;
  std::vector<std::optional<TThumbnail>> Thumbnails;
};

/// What ended a worker's build early; when memory ran out, saying so allocates nothing.
struct TBuildOutcome {
  bool OutOfMemory = false;
  std::string Failure;

  void Record(const char* reason) noexcept {
    try {
      Failure = reason;
    } catch (const std::bad_alloc&) {
      OutOfMemory = true;
    }
  }
  std::string Text() const {
    return OutOfMemory ? std::string("Not enough memory to make the thumbnails.") : Failure;
  }
};

namespace {

std::atomic<int> g_batchIntervalMs{20};

/// Thrown out of the thumbnail pipeline when the build was stopped.
struct TStopped {};

/// One build is made at a time, whichever window asked: every build spreads its thumbnails
/// over all cores, and a stopped build's last thumbnails finish before the next one begins.
class TBuildThreads : public QThreadPool {
 public:
  TBuildThreads() { setMaxThreadCount(1); }
};
Q_GLOBAL_STATIC(TBuildThreads, g_buildThreads)

using TBatchPtr = std::shared_ptr<TThumbnailBatch>;

void MakeBatches(QPromise<TBatchPtr>& promise, const TPicDBBuilder::TMaker& maker,
                 const std::string& directory, const std::vector<std::string>& names,
                 std::chrono::milliseconds interval, TBuildOutcome& outcome) {
  using TClock = std::chrono::steady_clock;
  auto batch = std::make_shared<TThumbnailBatch>();
  TClock::time_point handedOver = TClock::now() - interval;
  const auto take = [&](std::size_t i, std::optional<TThumbnail>& thumbnail) {
    if (promise.isCanceled()) throw TStopped{};
    if (batch->Thumbnails.empty()) batch->First = i;
    batch->Thumbnails.push_back(std::move(thumbnail));
    // The first thumbnail after a pause goes at once; those that come fast wait for company.
    if (i + 1 < names.size() && TClock::now() - handedOver < interval) return;
    promise.addResult(std::move(batch));
    batch = std::make_shared<TThumbnailBatch>();
    handedOver = TClock::now();
  };
  // One picture's failure is its thumbnail's; what comes out here ends the whole build, which
  // keeps what was handed over and says why it ended.
  try {
    maker(directory, names, take);
  } catch (const TStopped&) {
  } catch (const std::bad_alloc&) {
    outcome.OutOfMemory = true;
  } catch (const std::exception& e) {
    outcome.Record(e.what());
  } catch (...) {
    outcome.Record("an exception of an unknown kind");
  }
}

}  // namespace

void TPicDBBuilder::SetBatchInterval(int ms) {
  g_batchIntervalMs.store(std::max(0, ms));
}

int TPicDBBuilder::BatchInterval() {
  return g_batchIntervalMs.load();
}

TPicDBBuilder::TPicDBBuilder(TCustomPictureDB& db, QObject* parent) : QObject(parent), db_(db) {}

TPicDBBuilder::~TPicDBBuilder() {
  Detach();
  for (QFuture<TBatchPtr>& worker : workers_)
    worker.waitForFinished();
}

void TPicDBBuilder::Start() {
  if (!db_.Building()) return;
  Detach();  // a worker of an earlier build has nothing to give this one
  PruneWorkers();
  auto* watcher = new TWatcher(this);
  watcher_ = watcher;
  connect(watcher, &TWatcher::resultsReadyAt, this,
          [this, watcher](int begin, int end) { TakeBatches(watcher, begin, end); });
  connect(watcher, &TWatcher::finished, this, [this, watcher] { Finished(watcher); });

  auto promise = std::make_shared<QPromise<TBatchPtr>>();
  workers_.push_back(promise->future());
  watcher->setFuture(promise->future());
  promise->start();
  failure_.clear();
  outcome_ = std::make_shared<TBuildOutcome>();
  TMaker maker = maker_;
  if (!maker) {
    const TPicDBThumbnails& thumbnails = db_.Thumbnails();
    maker = [&thumbnails](const std::string& directory, const std::vector<std::string>& names,
                          const TPicDBThumbnails::TCommit& commit) {
      thumbnails.MakeThumbnails(directory, names, commit);
    };
  }
  const std::chrono::milliseconds interval(BatchInterval());
  g_buildThreads()->start([promise, maker = std::move(maker), directory = db_.Directory(),
                           names = db_.BuildNames(), interval, outcome = outcome_] {
    if (!promise->isCanceled()) MakeBatches(*promise, maker, directory, names, interval, *outcome);
    // The outcome is written before the finish: the watcher's finished signal comes after.
    promise->finish();
  });
}

void TPicDBBuilder::Stop() {
  if (!Running()) return;
  Detach();
  db_.EndBuild();
}

void TPicDBBuilder::Detach() {
  if (!watcher_) return;
  watcher_->future().cancel();
  watcher_->disconnect(this);
  watcher_->deleteLater();
  watcher_ = nullptr;
}

void TPicDBBuilder::TakeBatches(TWatcher* watcher, int begin, int end) {
  for (int k = begin; k < end; ++k) {
    const TBatchPtr batch = watcher->resultAt(k);
    for (std::size_t n = 0; n < batch->Thumbnails.size(); ++n) {
      // A build event may have stopped this build, and begun another.
      if (watcher != watcher_) return;
      db_.TakeThumbnail(batch->First + n, batch->Thumbnails[n]);
    }
    // The future keeps the batch; its thumbnails are the database's now.
    batch->Thumbnails = {};
  }
  if (OnBatch) OnBatch();
}

void TPicDBBuilder::Finished(TWatcher* watcher) {
  if (watcher != watcher_) return;
  watcher_ = nullptr;
  watcher->deleteLater();
  PruneWorkers();
  failure_ = outcome_ ? outcome_->Text() : std::string();
  outcome_.reset();
  db_.EndBuild();
  if (OnEnd) OnEnd();
}

void TPicDBBuilder::PruneWorkers() {
  std::erase_if(workers_, [](const QFuture<TBatchPtr>& worker) { return worker.isFinished(); });
}

}  // namespace vl
