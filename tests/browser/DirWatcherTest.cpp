// SPDX-License-Identifier: GPL-3.0-or-later
// The watch on the browsed directory: the records a pass gives for what other programs did,
// with real files in a temporary directory and the database's own operations applying them.
#include "browser/DirWatcher.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include "browser/PicDB.h"
#include "imaging/XBitmap.h"
#include "tests/support/PictureHelpers.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using vl::TFileAction;
using vl::TFileActionRecord;

using vltest::MakePicture;

// Runs the event loop until done() holds, and gives false once ms milliseconds have passed without
// it. The condition is tested before the deadline, so a result that arrives with the last events
// still counts. Without the 10 ms tick, WaitForMoreEvents could block past the deadline when
// nothing else happens.
bool WaitFor(const std::function<bool()>& done, int ms = 5000) {
  QTimer tick;  // wakes the loop to look again
  tick.start(10);
  const QDeadlineTimer deadline(ms);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  return true;
}

/// "Removed a.bmp", "Renamed b.bmp d.bmp" and so on.
std::vector<std::string> Texts(const std::vector<TFileActionRecord>& records) {
  // Indexed by the numeric value of TFileAction, so the order here has to follow that of the
  // enumerators.
  static const char* const kNames[] = {"Added", "Removed", "Renamed", "Changed"};
  std::vector<std::string> texts;
  for (const TFileActionRecord& r : records) {
    std::string text =
        kNames[static_cast<int>(r.Action)] + std::string(" ") + r.FileName.toStdString();
    if (r.Action == TFileAction::Renamed) text += " " + r.NewFileName.toStdString();
    texts.push_back(text);
  }
  return texts;
}

class DirWatcherTest : public ::testing::Test {
 protected:
  DirWatcherTest() {
    db_.SetExtensions("bmp,jpg,jpeg,gif");
    db_.SetUserCacheDirectory(userCache_.Path().string());
  }
  std::string Dir() const { return dir_.Path().string() + "/"; }
  fs::path File(const std::string& name) const { return dir_.Path() / name; }
  // The names are dereferenced unchecked, so the directory has to be readable when this is called.
  vl::TDirListing Listing() const { return vl::StatFiles(Dir(), *db_.QualifyingNamesIn(Dir())); }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (int i = 0; i < db_.EntryCount(); ++i)
      names.push_back(db_.GetEntry(i)->Name);
    return names;
  }
  /// What the browser window does with the records, in the database alone.
  void Apply(const std::vector<TFileActionRecord>& records) {
    for (const TFileActionRecord& r : records) {
      // Looked up anew for each record, as the records before it may have removed or added entries
      // and so moved the others. Added makes no use of it.
      const int index = db_.IndexOfName(r.FileName.toStdString());
      switch (r.Action) {
        case TFileAction::Added:
          db_.AddPicture(r.FileName.toStdString());
          break;
        case TFileAction::Removed:
          db_.DeletePicture(index);
          break;
        case TFileAction::Renamed:
          db_.RenamePicture(index, r.NewFileName.toStdString());
          break;
        case TFileAction::Changed:
          db_.UpdatePicture(index);
          break;
      }
    }
  }
  /// Follows the directory, applying and keeping every pass's records.
  void Follow() {
    // The database reads the directory before the watch starts, so files already there are entries
    // by the first pass and give no records. Tests that put their own OnChange in place after this
    // must do the storing and applying themselves.
    db_.SetDirectory(Dir());
    watcher_.OnChange = [this](const TFileActionRecord& record) {
      records_.push_back(record);
      Apply({record});
    };
    watcher_.Watch(Dir());
    watcher_.CheckSoon();
    // Waiting for the first pass gives tests a fixed start: Passes() is 1, and a later "> 1" means
    // that something more was noticed.
    ASSERT_TRUE(WaitFor([this] { return watcher_.Passes() == 1; }));
  }
  bool WaitForPass() {
    // The count is taken on entry, so a pass that ended earlier does not satisfy the wait; call
    // this after making the change.
    const int passes = watcher_.Passes();
    return WaitFor([&] { return watcher_.Passes() > passes; });
  }

  vltest::TempDir dir_;
  vltest::TempDir userCache_;
  vl::TPictureDB db_{110, 130, 8, vl::RGBColor(0, 0, 255), vl::clBlack, vl::clWhite};
  // Declared after db_, which it refers to, so that it is built later and destroyed earlier than
  // the database.
  vl::TDirWatcher watcher_{db_};
  std::vector<TFileActionRecord> records_;
};

TEST_F(DirWatcherTest, ChangesAreFoundOnceAndOnlyPicturesCount) {
  for (const char* name : {"a.bmp", "b.bmp", "c.bmp", "f.bmp", "h.bmp"})
    MakePicture(File(name), 8, 6);
  db_.SetDirectory(Dir());
  const vl::TDirListing before = Listing();
  EXPECT_TRUE(vl::DirectoryChanges(db_, before, before).empty());

  fs::rename(File("b.bmp"), File("d.bmp"));
  std::ofstream(File("e.bmp.part")) << "not a picture name";
  MakePicture(File("e.bmp"), 12, 6);
  // Overwriting keeps the file and replaces its content, hence "Changed c.bmp" and not a removal
  // with an addition.
  fs::copy_file(File("e.bmp"), File("c.bmp"), fs::copy_options::overwrite_existing);
  // Renamed and then overwritten, h.bmp gives two records: the rename first, then a change under
  // the new name i.bmp.
  fs::rename(File("h.bmp"), File("i.bmp"));
  fs::copy_file(File("e.bmp"), File("i.bmp"), fs::copy_options::overwrite_existing);
  std::ofstream(File("broken.bmp")) << "no picture";
  // A directory with a picture's extension, a hidden picture and the browser's own file are
  // further names that must give no record.
  fs::create_directory(File("sub.bmp"));
  MakePicture(File(".hidden.bmp"), 4, 4);
  std::ofstream(File(vl::kPicBrowserFileName)) << "not read here";
  // Removed last: a file made after it could take its inode and pass for it renamed.
  fs::remove(File("a.bmp"));
  const vl::TDirListing now = Listing();
  const auto records = vl::DirectoryChanges(db_, before, now);
  EXPECT_EQ(Texts(records),
            (std::vector<std::string>{"Removed a.bmp", "Renamed b.bmp d.bmp", "Renamed h.bmp i.bmp",
                                      "Added broken.bmp", "Added e.bmp", "Changed c.bmp",
                                      "Changed i.bmp"}));
  for (const TFileActionRecord& r : records)
    EXPECT_EQ(r.Directory.toStdString(), Dir());

  Apply(records);
  // The file that is no picture has an entry that says so.
  EXPECT_EQ(Names(),
            (std::vector<std::string>{"d.bmp", "c.bmp", "f.bmp", "i.bmp", "broken.bmp", "e.bmp"}));
  EXPECT_TRUE(db_.GetEntry(4)->Failed());
  // Entry 1 is c.bmp, 8 wide at first; 12 is the width of e.bmp, so the change made the database
  // read the file again. Entry 3, i.bmp, shows the same after its rename.
  EXPECT_EQ(db_.GetEntry(1)->Width, 12);
  EXPECT_EQ(db_.GetEntry(3)->Width, 12);
  EXPECT_TRUE(vl::DirectoryChanges(db_, now, Listing()).empty());
  // Where the last pass did not see a file, its entry's date tells whether it changed.
  db_.GetEntry(2)->FileDate ^= 1;
  // With f.bmp in both listings, these alone decide, and the altered date of its entry goes
  // unnoticed. With an empty earlier listing the entries' dates are compared, and f.bmp is the one
  // that differs.
  EXPECT_TRUE(vl::DirectoryChanges(db_, now, now).empty());
  EXPECT_EQ(Texts(vl::DirectoryChanges(db_, {}, now)), (std::vector<std::string>{"Changed f.bmp"}));
}

TEST_F(DirWatcherTest, BurstOfFilesGivesOnePass) {
  Follow();
  for (int i = 0; i < 50; ++i)
    MakePicture(File("p" + std::to_string(100 + i) + ".bmp"), 4, 4);
  ASSERT_TRUE(WaitFor([this] { return db_.EntryCount() == 50; }));
  // The 50 files are written without running the event loop in between, so they are gathered into
  // a single pass. Follow's own pass found an empty directory and does not count as one with
  // changes.
  EXPECT_EQ(watcher_.ChangePasses(), 1);
  EXPECT_EQ(records_.size(), 50u);
}

TEST_F(DirWatcherTest, ManyRecordsAreHandedOverInSlicesWithEventsBetween) {
  Follow();
  int ticks = 0, ticksAtLast = 0;
  bool eventsBetween = false;
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
  // A timer of interval 0 fires whenever the event loop runs, so a changed tick count proves that
  // events were handled.
  tick.start(0);
  watcher_.OnChange = [&](const TFileActionRecord& record) {
    // The first record is left out, since ticks before it say nothing about a pause between two
    // records.
    eventsBetween = eventsBetween || (!records_.empty() && ticks != ticksAtLast);
    ticksAtLast = ticks;
    records_.push_back(record);
    Apply({record});
    // At 10 ms a record, the 20 records need at least 200 ms, long enough for the watcher to have
    // to pause between slices.
    QElapsedTimer work;  // as a big picture takes
    work.start();
    while (work.elapsed() < 10) {
    }
  };
  for (int i = 0; i < 20; ++i)
    MakePicture(File("p" + std::to_string(100 + i) + ".bmp"), 4, 4);
  ASSERT_TRUE(WaitFor([this] { return db_.EntryCount() == 20; }));
  EXPECT_TRUE(eventsBetween);
  EXPECT_EQ(watcher_.ChangePasses(), 1);
  EXPECT_FALSE(watcher_.Pending());
}

TEST_F(DirWatcherTest, CacheFileAndTemporaryFilesGiveNoRecords) {
  MakePicture(File("a.bmp"), 8, 6);
  Follow();
  db_.SortPictures(vl::TSortKey::Name, vl::TSortOrder::Descending);  // so that it is written
  db_.SaveIfModified();
  ASSERT_TRUE(fs::exists(File(vl::kPicBrowserFileName)));
  // A pass must really have taken place after the cache file was written; otherwise the zero below
  // would hold merely because nobody had looked.
  ASSERT_TRUE(WaitForPass());
  std::ofstream(File(".a.bmp.vltmp-123456")) << "being written";
  fs::rename(File(".a.bmp.vltmp-123456"), File(".vlrename-1.bmp"));
  ASSERT_TRUE(WaitForPass());
  EXPECT_EQ(watcher_.ChangePasses(), 0);
  EXPECT_EQ(Names(), std::vector<std::string>{"a.bmp"});
}

// What a copy in progress leaves: the first part of a picture, a pass, then the rest. The
// thumbnail must end up as that of the whole picture, "big.bmp".
class DirWatcherCopyTest : public DirWatcherTest {
 protected:
  void SetUp() override {
    MakePicture(File("a.bmp"), 8, 6);
    MakePicture(File("big.bmp"), 40, 30, vl::RGBColor(255, 0, 0));
    std::ifstream in(File("big.bmp"), std::ios::binary);
    bytes_.assign(std::istreambuf_iterator<char>(in), {});
  }
  void WriteInParts(const std::string& name) {
    std::ofstream out(File(name), std::ios::binary | std::ios::trunc);
    // The first 100 bytes are flushed so that the pass finds a truncated picture on disk. The
    // stream stays open meanwhile, and the rest is written out at the latest when it closes at the
    // end of the function.
    out.write(bytes_.data(), 100);
    out.flush();
    EXPECT_TRUE(WaitForPass());
    out.write(bytes_.data() + 100, static_cast<std::streamsize>(bytes_.size() - 100));
  }
  std::vector<std::uint8_t> Thumbnail(const std::string& name) const {
    const vl::TFileRecord* entry = db_.GetEntry(db_.IndexOfName(name));
    if (!entry) return {};
    // The thumbnails share one buffer; Offset and Size cut out the bytes of this entry. A name
    // without an entry gives an empty vector.
    const auto from = db_.ThumbData().begin() + entry->Offset;
    return {from, from + entry->Size};
  }
  bool WaitForWholeThumbnail(const std::string& name) {
    return WaitFor([&] { return Thumbnail(name) == Thumbnail("big.bmp"); });
  }

  std::string bytes_;
};

TEST_F(DirWatcherCopyTest, NewFileAndRewriteInPlaceShowTheWholePicture) {
  Follow();
  WriteInParts("new.bmp");
  EXPECT_TRUE(WaitForWholeThumbnail("new.bmp"));
  WriteInParts("a.bmp");  // as a copy over an existing file writes it
  EXPECT_TRUE(WaitForWholeThumbnail("a.bmp"));
}

TEST_F(DirWatcherCopyTest, WithoutWatchesForFilesANewFileIsLookedAtAgainWhileItIsYoung) {
  struct TNoFileWatches {  // as when the system has no watches left
    TNoFileWatches() { vl::TDirWatcher::SetMaxFileWatches(0); }
    // The limit is static and would carry over to later tests, so the destructor restores it even
    // when an ASSERT leaves the test early. It has to be 0 before Follow starts the watch.
    ~TNoFileWatches() { vl::TDirWatcher::SetMaxFileWatches(2048); }
  } noFileWatches;
  Follow();
  WriteInParts("new.bmp");
  EXPECT_TRUE(WaitForWholeThumbnail("new.bmp"));
}

TEST_F(DirWatcherTest, NothingIsAppliedWhileBusyAndNothingIsLost) {
  Follow();
  bool busy = true;
  watcher_.IsBusy = [&] { return busy; };
  MakePicture(File("a.bmp"), 8, 6);
  // The change is on disk, but no pass may come within 600 ms while IsBusy says true. Afterwards
  // nothing calls CheckSoon: the watcher has to come back to the waiting change by itself.
  ASSERT_FALSE(WaitFor([this] { return watcher_.Passes() > 1; }, 600));
  busy = false;
  ASSERT_TRUE(WaitFor([this] { return db_.EntryCount() == 1; }));
}

TEST_F(DirWatcherTest, VanishedDirectoryAndNoDirectoryGiveNoPasses) {
  MakePicture(File("a.bmp"), 8, 6);
  Follow();
  // An empty path ends the watch, so b.bmp goes unnoticed.
  watcher_.Watch("");
  MakePicture(File("b.bmp"), 8, 6);
  EXPECT_FALSE(WaitFor([this] { return watcher_.Passes() > 1; }, 600));

  watcher_.Watch(Dir());
  fs::remove_all(dir_.Path());
  watcher_.CheckSoon();
  EXPECT_FALSE(WaitFor([this] { return watcher_.Passes() > 1; }, 600));
  // A directory that has vanished is not taken for one whose files were deleted: the entry of
  // a.bmp stays.
  EXPECT_EQ(Names(), std::vector<std::string>{"a.bmp"});
  fs::create_directories(dir_.Path());  // the fixture removes it
}

}  // namespace
