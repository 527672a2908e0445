// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// Runs a thumbnail database's build off the thread that owns the database: the thumbnails are
/// made on a worker (which spreads them over all cores) and come back in batches by queued
/// signal, and the database takes them in on its own thread, so that a window showing the
/// entries goes on answering while they are made.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>

#include "browser/PicDBThumbnails.h"

namespace vl {

class TCustomPictureDB;
struct TThumbnailBatch;
struct TBuildOutcome;

class TPicDBBuilder : public QObject {
  Q_OBJECT

 public:
  using TEvent = std::function<void()>;
  /// Makes the thumbnails of directory + each name and hands each to commit in order, on the
  /// worker (TPicDBThumbnails::MakeThumbnails).
  using TMaker =
      std::function<void(const std::string& directory, const std::vector<std::string>& names,
                         const TPicDBThumbnails::TCommit& commit)>;

  /// The database must outlive the builder.
  explicit TPicDBBuilder(TCustomPictureDB& db, QObject* parent = nullptr);
  /// Stops a build in progress and waits until no worker uses the database any more.
  ~TPicDBBuilder() override;
  TPicDBBuilder(const TPicDBBuilder&) = delete;
  TPicDBBuilder& operator=(const TPicDBBuilder&) = delete;

  /// Makes the thumbnails of the database's build (begun with BeginDirectory or
  /// BeginRebuild); nothing happens without one. The build ends by itself once every
  /// thumbnail was taken in.
  void Start();
  /// Ends the database's build now with what it took in; what the worker still makes is
  /// dropped. Nothing happens when no build is running.
  void Stop();
  /// Whether a build started here is running.
  bool Running() const { return watcher_ != nullptr; }

  /// How long the worker gathers thumbnails before it hands a batch over (milliseconds; 0
  /// hands each over alone). The first one of a build goes at once.
  static void SetBatchInterval(int ms);
  static int BatchInterval();

  /// Puts another maker in place of the database's thumbnails for the builds started from
  /// now on (tests make builds fail so); an empty one puts the database's back.
  void SetMaker(TMaker maker) { maker_ = std::move(maker); }

  /// After each batch was taken in.
  TEvent OnBatch;
  /// After the database ended a build that ended by itself (not after Stop): it ran to its
  /// end, or Failure() says what ended it early.
  TEvent OnEnd;
  /// Why the last build that ended by itself ended before its last thumbnail: a failure that
  /// is about no single picture (one picture's failure is that entry's). Empty when it made
  /// them all.
  const std::string& Failure() const { return failure_; }

 private:
  using TBatchPtr = std::shared_ptr<TThumbnailBatch>;
  using TWatcher = QFutureWatcher<TBatchPtr>;

  void TakeBatches(TWatcher* watcher, int begin, int end);
  void Finished(TWatcher* watcher);
  /// Lets go of the running worker: it is asked to stop, and what it still gives is dropped.
  void Detach();
  /// Forgets the workers that have finished.
  void PruneWorkers();

  TCustomPictureDB& db_;
  TMaker maker_;
  TWatcher* watcher_ = nullptr;
  /// How the running worker's build ended, written by the worker before it finishes.
  std::shared_ptr<TBuildOutcome> outcome_;
  std::string failure_;
  /// Every worker that may still use the database, the stopped ones included.
  std::vector<QFuture<TBatchPtr>> workers_;
};

}  // namespace vl
