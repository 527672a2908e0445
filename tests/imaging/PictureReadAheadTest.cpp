// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/PictureReadAhead.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/MemoryBudget.h"
#include "tests/support/TempDir.h"

namespace {

using vl::TPictureReadAhead;
using TState = vl::TPictureReadAhead::TState;

// The stream is a temporary, so it is flushed and closed by the end of the statement. A file stamp
// taken right afterwards sees the new size and time.
void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

/// A read-ahead whose decodes run only when the test says, one at a time, in the order they
/// were started; each decode gives a 1 x 1 picture and is logged.
struct ManualReadAhead {
  // The members that the callbacks use are declared before ReadAhead, so they are destroyed after
  // it. The callbacks capture this, so the object must stay where it was made and not be moved.
  vltest::TempDir Dir;
  std::deque<std::function<void()>> Jobs;
  std::vector<std::string> Decoded;  ///< the paths, in the order their decodes ran
  std::vector<std::string> Ready;    ///< the paths OnReady named
  // Called at the start of each decode. A test can replace it after construction, because the
  // decode callback looks the member up each time it runs.
  std::function<void(const std::string&)> BeforeDecode = [](const std::string&) {};
  // The three arguments are the ready callback, the decode and the function that starts a job. The
  // last one only queues the job, so nothing runs until the test calls RunNext or RunAll.
  std::unique_ptr<TPictureReadAhead> ReadAhead = std::make_unique<TPictureReadAhead>(
      [this](const std::string& path) { Ready.push_back(path); },
      [this](const std::string& path, vl::TReadAheadPicture& out) {
        BeforeDecode(path);
        // The path is logged before the failure below, so failed decodes are counted too. A path
        // ending in "bad" is the way to ask for one.
        Decoded.push_back(path);
        if (path.ends_with("bad")) throw std::runtime_error("not a picture");
        out.Picture = vl::TXBitmap(1, 1);
      },
      [this](std::function<void()> job) { Jobs.push_back(std::move(job)); });

  /// The path of a small file "name" in the temporary directory, made when missing.
  std::string File(const std::string& name) {
    // An existing file is left alone, so asking for its path again does not change its stamp. The
    // content depends only on the name, and a stale-file case below relies on that text.
    const std::string path = Dir.File(name);
    if (!std::filesystem::exists(path)) WriteFile(path, "picture " + name);
    return path;
  }
  std::vector<std::string> Files(std::initializer_list<const char*> names) {
    std::vector<std::string> paths;
    for (const char* name : names)
      paths.push_back(File(name));
    return paths;
  }
  // The job is taken out of the queue before it runs, because the end of one decode may start the
  // next and so add to the same queue.
  void RunNext() {
    ASSERT_FALSE(Jobs.empty());
    std::function<void()> job = std::move(Jobs.front());
    Jobs.pop_front();
    job();
  }
  // The queue is tested afresh each time round, so jobs added by the jobs that run here are run as
  // well.
  void RunAll() {
    while (!Jobs.empty())
      RunNext();
  }
};

TEST(PictureReadAhead, DecodesInTheOrderWantedAndOnlyTheFirstTwo) {
  ManualReadAhead t;
  const auto paths = t.Files({"ahead", "behind", "third"});
  t.ReadAhead->Want(paths);
  // Three paths are wanted, but there are only two places. The third is not even remembered as
  // waiting, as the state checked next shows.
  EXPECT_EQ(t.Jobs.size(), 2u);
  EXPECT_EQ(t.ReadAhead->StateOf(paths[2]), TState::Unknown);
  t.RunAll();
  EXPECT_EQ(t.Decoded, (std::vector<std::string>{paths[0], paths[1]}));
  EXPECT_EQ(t.Ready, t.Decoded);
  EXPECT_EQ(t.ReadAhead->StateOf(paths[0]), TState::Ready);
  EXPECT_EQ(t.ReadAhead->PicturesInUse(), 2);
}

TEST(PictureReadAhead, ATakenPictureLeavesAndFreesItsPlace) {
  ManualReadAhead t;
  const auto paths = t.Files({"a", "b", "c"});
  t.ReadAhead->Want({paths[0], paths[1]});
  t.RunAll();
  const std::optional<vl::TReadAheadPicture> taken = t.ReadAhead->Take(paths[0]);
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->Picture.Width(), 1);
  EXPECT_EQ(taken->Stamp, vl::TFileStamp::Of(paths[0]));
  // A taken picture now belongs to the caller. The path goes back to Unknown, a second Take finds
  // nothing, and only the other picture still counts.
  EXPECT_EQ(t.ReadAhead->StateOf(paths[0]), TState::Unknown);
  EXPECT_FALSE(t.ReadAhead->Take(paths[0]));
  EXPECT_EQ(t.ReadAhead->PicturesInUse(), 1);
  // The second path is already decoded and the first one's place is free, so one new job is
  // enough.
  t.ReadAhead->Want({paths[2], paths[1]});
  EXPECT_EQ(t.Jobs.size(), 1u);
  t.RunAll();
  EXPECT_EQ(t.Decoded.back(), paths[2]);
}

TEST(PictureReadAhead, ADroppedDecodeKeepsItsPlaceUntilItEndsAndIsThrownAway) {
  ManualReadAhead t;
  const auto paths = t.Files({"a", "b", "c"});
  t.ReadAhead->Want({paths[0], paths[1]});
  t.ReadAhead->Want({paths[2]});
  // Both decodes still run: the new one waits, so no third picture is in memory.
  EXPECT_EQ(t.Jobs.size(), 2u);
  // A running decode cannot be called back, so the two unwanted ones still fill both places and
  // the wanted path has to wait.
  EXPECT_EQ(t.ReadAhead->StateOf(paths[2]), TState::Waiting);
  EXPECT_EQ(t.ReadAhead->PicturesInUse(), 2);
  // Ending the first job throws its picture away, frees a place and at once starts the waiting
  // path.
  t.RunNext();
  EXPECT_EQ(t.ReadAhead->StateOf(paths[0]), TState::Unknown);
  EXPECT_EQ(t.ReadAhead->StateOf(paths[2]), TState::Decoding);
  t.RunAll();
  // Three decodes ran, but only the wanted path is announced; the two dropped ones end silently.
  EXPECT_EQ(t.Ready, std::vector<std::string>{paths[2]});
  EXPECT_EQ(t.ReadAhead->PicturesInUse(), 1);
  EXPECT_FALSE(t.ReadAhead->Take(paths[0]));
}

TEST(PictureReadAhead, AHeldKeyDecodesOnlyTheLatestTarget) {
  ManualReadAhead t;
  std::vector<std::string> paths;
  for (int i = 0; i < 10; ++i)
    paths.push_back(t.File("p" + std::to_string(i)));
  // Each auto-repeated step wants only its target; none has been decoded in between.
  for (const std::string& path : paths) {
    t.ReadAhead->Want({path});
    EXPECT_LE(t.ReadAhead->PicturesInUse(), TPictureReadAhead::kMaxPictures);
  }
  t.RunAll();
  // The first two steps take both places, so those decodes run although nobody wants them any
  // more. The steps to p2 up to p8 each replace the one waiting before them and never start. When
  // the first job ends, only p9 is waiting.
  EXPECT_EQ(t.Decoded, (std::vector<std::string>{paths[0], paths[1], paths[9]}));
  EXPECT_EQ(t.Ready, std::vector<std::string>{paths[9]});
}

TEST(PictureReadAhead, AFailedDecodeSaysWhy) {
  ManualReadAhead t;
  const std::string bad = t.File("bad");
  t.ReadAhead->Want({bad});
  t.RunAll();
  // The exception does not leave the job. It is kept as the state Failed together with its
  // message, and the place is free again.
  EXPECT_EQ(t.ReadAhead->StateOf(bad), TState::Failed);
  EXPECT_EQ(t.ReadAhead->FailureOf(bad), "not a picture");
  EXPECT_FALSE(t.ReadAhead->Take(bad));
  EXPECT_EQ(t.ReadAhead->PicturesInUse(), 0);
}

TEST(PictureReadAhead, AnOfferedPictureIsGivenOutWithoutADecode) {
  ManualReadAhead t;
  const auto paths = t.Files({"left", "next"});
  vl::TReadAheadPicture left;
  left.Picture = vl::TXBitmap(3, 2);
  // The offered picture needs the stamp of its file, because Take hands a picture out only while
  // the file is unchanged.
  left.Stamp = *vl::TFileStamp::Of(paths[0]);
  t.ReadAhead->Offer(paths[0], std::move(left));
  t.ReadAhead->Want({paths[1], paths[0]});
  t.RunAll();
  EXPECT_EQ(t.Decoded, std::vector<std::string>{paths[1]});
  const auto taken = t.ReadAhead->Take(paths[0]);
  ASSERT_TRUE(taken);
  // The width of 3 proves that this is the offered picture, since each decode here makes one that
  // is 1 wide.
  EXPECT_EQ(taken->Picture.Width(), 3);
}

TEST(PictureReadAhead, AnOfferFindsNoPlaceWhileTwoDecodesRun) {
  ManualReadAhead t;
  const auto paths = t.Files({"x", "y", "left"});
  t.ReadAhead->Want({paths[0], paths[1]});
  vl::TReadAheadPicture left;
  left.Picture = vl::TXBitmap(3, 2);
  left.Stamp = *vl::TFileStamp::Of(paths[2]);
  // Running decodes keep both places, so the offer is dropped. If it were kept, three pictures
  // could be in memory at once.
  t.ReadAhead->Offer(paths[2], std::move(left));
  // The path "y" is no longer wanted but still decoding, so "left" gets no place yet. Its later
  // decode, seen in the last check, confirms that the offered picture was not kept.
  t.ReadAhead->Want({paths[0], paths[2]});
  EXPECT_EQ(t.ReadAhead->StateOf(paths[2]), TState::Waiting);
  EXPECT_EQ(t.ReadAhead->PicturesInUse(), 2);
  t.RunAll();
  EXPECT_EQ(t.Decoded, (std::vector<std::string>{paths[0], paths[1], paths[2]}));
}

TEST(PictureReadAhead, AnOfferNotWantedIsDropped) {
  ManualReadAhead t;
  const auto paths = t.Files({"left", "next"});
  // An empty stamp is enough here, since this picture is meant to be dropped and never taken.
  t.ReadAhead->Offer(paths[0], vl::TReadAheadPicture{vl::TXBitmap(3, 2), {}, {}, {}});
  t.ReadAhead->Want({paths[1]});
  EXPECT_EQ(t.ReadAhead->StateOf(paths[0]), TState::Unknown);
  // The one place in use belongs to the decode started for the other path; the offered picture no
  // longer counts.
  EXPECT_EQ(t.ReadAhead->PicturesInUse(), 1);
}

/// Ways a file changes after it was read ahead.
struct TFileChange {
  const char* Name;
  std::function<void(const std::string& path)> Apply;
};

class PictureReadAheadStale : public testing::TestWithParam<TFileChange> {};

TEST_P(PictureReadAheadStale, AChangedFileIsReadAgain) {
  ManualReadAhead t;
  const std::string path = t.File("photo");
  t.ReadAhead->Want({path});
  t.RunAll();
  // The change comes after the decode has finished, so only a check inside Take can notice it.
  GetParam().Apply(path);
  EXPECT_FALSE(t.ReadAhead->Take(path));
  // The refused Take has itself started a new decode; the test does not call Want again.
  EXPECT_EQ(t.ReadAhead->StateOf(path), TState::Decoding);
  t.RunAll();
  EXPECT_EQ(t.Decoded, (std::vector<std::string>{path, path}));
  const auto taken = t.ReadAhead->Take(path);
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->Stamp, vl::TFileStamp::Of(path));
}

// A change while the decode runs is caught too: the stamp is taken before the decode.
TEST(PictureReadAheadStaleDuringDecode, AFileChangedWhileItIsDecodedIsReadAgain) {
  ManualReadAhead t;
  const std::string path = t.File("photo");
  bool changed = false;
  // Only the first decode changes the file. If each one did, every result would be out of date and
  // no Take could succeed.
  t.BeforeDecode = [&](const std::string& p) {
    if (!changed) WriteFile(p, "a longer picture than before");
    changed = true;
  };
  t.ReadAhead->Want({path});
  t.RunAll();
  EXPECT_FALSE(t.ReadAhead->Take(path));
  t.RunAll();
  EXPECT_TRUE(t.ReadAhead->Take(path));
}

// Sets the access and the modification time together, to whole seconds. The function returns
// nothing because ASSERT_EQ can be used only in a void function.
void SetModifiedTime(const std::string& path, long seconds) {
  const timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, PictureReadAheadStale,
    testing::Values(TFileChange{"NewSize",
                                [](const std::string& p) { WriteFile(p, "another, longer text"); }},
                    TFileChange{"NewTimeSameSize",
                                [](const std::string& p) {
                                  struct stat st {};
                                  ::stat(p.c_str(), &st);
                                  // Going back 100 seconds gives a different time however coarse
                                  // the file system's clock is, while the size stays the same.
                                  SetModifiedTime(p, st.st_mtim.tv_sec - 100);
                                }},
                    TFileChange{"ReplacedSameSizeAndTime",
                                [](const std::string& p) {
                                  struct stat st {};
                                  ::stat(p.c_str(), &st);
                                  // The new file is written beside the old one and then renamed
                                  // over it. Both exist at the same moment, so they cannot share
                                  // an inode number.
                                  const std::string other = p + ".new";
                                  // This is the text File("photo") wrote, with one letter changed,
                                  // so the length stays at 13 bytes.
                                  std::string text = "picture photo";
                                  text[0] = 'P';
                                  WriteFile(other, text);
                                  // The old modification time is copied with its nanoseconds.
                                  // Neither size nor modification time can then give the change
                                  // away, and the stamp must tell the files apart by something
                                  // else.
                                  const timespec times[2] = {st.st_mtim, st.st_mtim};
                                  utimensat(AT_FDCWD, other.c_str(), times, 0);
                                  std::filesystem::rename(other, p);
                                }}),
    [](const testing::TestParamInfo<TFileChange>& caseInfo) { return caseInfo.param.Name; });

TEST(PictureReadAhead, ADeletedFileIsNotGivenOut) {
  ManualReadAhead t;
  const std::string path = t.File("photo");
  t.ReadAhead->Want({path});
  t.RunAll();
  std::filesystem::remove(path);
  EXPECT_FALSE(t.ReadAhead->Take(path));
  t.RunAll();
  // The test's decode never opens the file and would succeed, so the failure comes from the
  // read-ahead noticing that the file is gone.
  EXPECT_EQ(t.ReadAhead->StateOf(path), TState::Failed);
}

TEST(PictureReadAhead, ADecodeEndingAfterTheReadAheadIsGoneCallsNothing) {
  ManualReadAhead t;
  const std::string path = t.File("a");
  t.ReadAhead->Want({path});
  // The job is still queued when its read-ahead is destroyed. It has to cope with that when it
  // runs, and the list of ready paths, which is still alive, would show a stray call.
  t.ReadAhead.reset();
  t.RunAll();
  EXPECT_TRUE(t.Ready.empty());
}

TEST(PictureReadAheadOnWorkers, StopWaitsForTheRunningDecodes) {
  vltest::TempDir dir;
  std::vector<std::string> paths;
  for (const char* name : {"a", "b", "c"}) {
    paths.push_back(dir.File(name));
    WriteFile(paths.back(), name);
  }
  std::atomic<int> running{0}, ended{0};
  TPictureReadAhead readAhead([](const std::string&) {},
                              [&](const std::string&, vl::TReadAheadPicture& out) {
                                ++running;
                                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                                out.Picture = vl::TXBitmap(1, 1);
                                ++ended;
                              });
  readAhead.Want(paths);
  readAhead.Stop();
  // If Stop returned while a decode was sleeping, more would have begun than ended. The check also
  // holds if no decode had started yet.
  EXPECT_EQ(ended.load(), running.load());
  EXPECT_EQ(readAhead.PicturesInUse(), 0);
  EXPECT_EQ(readAhead.StateOf(paths[0]), TState::Unknown);
}

// Steps much faster than the decodes, on the real workers: the bound holds at every moment.
TEST(PictureReadAheadOnWorkers, ManyQuickStepsNeverHoldMoreThanTwo) {
  vltest::TempDir dir;
  std::vector<std::string> paths;
  for (int i = 0; i < 12; ++i) {
    paths.push_back(dir.File("p" + std::to_string(i)));
    WriteFile(paths.back(), "picture " + std::to_string(i));
  }
  std::atomic<int> decoding{0}, most{0};
  TPictureReadAhead readAhead([](const std::string&) {},
                              [&](const std::string&, vl::TReadAheadPicture& out) {
                                // Raises the highest count seen without a lock. A failed exchange
                                // loads the current maximum into "seen", and the loop ends once
                                // that is no less than this decode's count.
                                const int now = ++decoding;
                                for (int seen = most.load(); now > seen;)
                                  most.compare_exchange_weak(seen, now);
                                std::this_thread::sleep_for(std::chrono::microseconds(300));
                                out.Picture = vl::TXBitmap(2, 2);
                                --decoding;
                              });
  int shown = 0;
  for (int step = 0; step < 400; ++step) {
    // Moves one step forward round the 12 files, except that one step in seven goes back by one:
    // adding 11 modulo 12 is the same as subtracting 1, without a negative index.
    shown = (shown + (step % 7 == 3 ? 11 : 1)) % 12;
    if (std::optional<vl::TReadAheadPicture> ready = readAhead.Take(paths[shown])) {
      ASSERT_EQ(ready->Picture.Width(), 2);
      // The picture just taken is offered under the neighbour's path, so offers compete with
      // running decodes for the two places.
      readAhead.Offer(paths[(shown + 11) % 12], std::move(*ready));
    }
    readAhead.Want({paths[(shown + 1) % 12], paths[(shown + 11) % 12]});
    ASSERT_LE(readAhead.PicturesInUse(), TPictureReadAhead::kMaxPictures);
    // The short pause on every fifth step lets some decodes finish, so the run mixes finished,
    // running and dropped ones.
    if (step % 5 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  readAhead.Stop();
  EXPECT_LE(most.load(), TPictureReadAhead::kMaxPictures);
  EXPECT_EQ(readAhead.PicturesInUse(), 0);
}

// The real thing: the worker pool and the codecs, within a memory budget.
TEST(PictureReadAheadOnWorkers, DecodesAsOpeningDoesAndGivesTheBudgetBack) {
  vltest::TempDir dir;
  const std::string path = dir.File("photo.jpg");
  vl::TXBitmap photo(64, 48);
  // Keeps both channels within a byte: x * 4 reaches at most 252 and y * 5 at most 235.
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x)
      photo.SetPixel(x, y, static_cast<vl::TColor>((x * 4) | (y * 5) << 8));
  photo.SaveToFile(path);
  // JPEG loses detail, so the decoded picture is compared with the same file opened in the
  // ordinary way and not with the pixels that were painted.
  vl::TXBitmap opened;
  opened.LoadFromFile(path);

  // These are declared before the read-aheads, because the workers' callbacks use them and they
  // must outlive both.
  std::mutex lock;
  std::condition_variable ended;
  std::vector<std::string> ready;
  vl::TMemoryBudget budget(1 << 20);
  // The pixels alone take 64 x 48 x 3 = 9216 bytes, far more than this budget allows, while the
  // megabyte above has ample room.
  vl::TMemoryBudget tiny(1000);
  auto onReady = [&](const std::string& p) {
    std::lock_guard guard(lock);
    ready.push_back(p);
    ended.notify_all();
  };
  TPictureReadAhead readAhead(onReady, vl::DecodeWithin(budget));
  TPictureReadAhead refused(onReady, vl::DecodeWithin(tiny));
  readAhead.Want({path});
  refused.Want({path});
  {
    std::unique_lock guard(lock);
    // Two calls are awaited, one from each read-ahead, so a refused decode must be announced as
    // well. The condition is tested under the lock, so a call made before the wait began is not
    // missed, and the time limit turns a hang into a failure.
    ASSERT_TRUE(ended.wait_for(guard, std::chrono::seconds(20), [&] { return ready.size() == 2; }));
  }
  const auto taken = readAhead.Take(path);
  ASSERT_TRUE(taken);
  ASSERT_EQ(taken->Picture.Width(), 64);
  // Only the 64 x 3 pixel bytes of each row are compared, leaving out any padding after them.
  for (int y = 0; y < 48; ++y)
    ASSERT_EQ(std::memcmp(taken->Picture.ScanLine(y), opened.ScanLine(y), 64 * 3), 0);
  // The picture is still alive in "taken", yet the budget holds nothing for it any more.
  EXPECT_EQ(budget.Held(), 0u);
  EXPECT_EQ(refused.StateOf(path), TState::Failed);
  EXPECT_NE(refused.FailureOf(path).find("too large"), std::string::npos);
}

}  // namespace
