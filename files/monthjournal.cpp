/*
 * Carries a month's run through the members state_, month_, date_, generation_ and files_: Load
 * fills them from the state file, Decide reads them, and Begin, PutBack and MarkDone write them
 * out through Save. Load must come before Decide, which compares with the loaded month, and before
 * Begin, which counts on from the loaded generation; Lock comes before both so that two runs do
 * not mix. Begin and MarkDone bring the files to the disk before Save names a state that relies on
 * them.
 */
#include "files/monthjournal.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <memory>
#include <sstream>

#include "core/dates.h"
#include "platform/paths.h"

namespace {

constexpr const char* kStateName = "MONTH.JNL";
constexpr const char* kFirstLine = "MONTH JOURNAL 1";
constexpr const char* kFolderName = "MonthJournal";
// Load hands this to ReadWholeFile as its limit: 1 << 20 is 1048576 bytes.
constexpr uint64_t kStateLimit = 1 << 20;

// `path` from the root, without "./" steps.
std::string Absolute(const std::string& path) {
  std::string p = platform::ToPosixPath(path);
  // A name that does not start at the root is taken from the current directory.
  if (p.empty() || p[0] != '/') p = platform::CurrentDirectory() + p;
  // Erasing two characters at "/./" leaves the second slash, so "/a/./b" becomes "/a/b"; searching
  // again after each cut also deals with "/a/././b".
  for (size_t at; (at = p.find("/./")) != std::string::npos;) p.erase(at, 2);
  return p;
}

// The final slash lets names simply be appended, and lets Begin test the folder as a prefix
// without taking "/data/co2" for a part of "/data/co". An empty folder gets no slash of its own;
// Absolute puts the current directory there.
std::string WithSlash(std::string folder) {
  if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
  return Absolute(folder);
}

// These words must stay the ones Load compares with, or state files already written can no longer
// be read.
std::string KindWord(tJournalKind kind) {
  switch (kind) {
    case tJournalKind::Copy: return "COPY";
    case tJournalKind::Input: return "INPUT";
    case tJournalKind::Log: return "LOG";
  }
  return "";
}

// The before-image's name: the set of copies, the file's place in the list
// and its own name (blanks and folders made harmless).
std::string CopyNameOf(int64_t generation, size_t index, const std::string& name) {
  // Without a slash find_last_of gives npos, and npos + 1 is 0, so the whole name is kept. Blanks
  // are replaced because Load reads the copy name as one word. Generation 3, index 0 and "sub/AB
  // C.DAT" give "3.1.AB_C.DAT"; the place in the list keeps files of the same name from different
  // folders apart.
  std::string base = name.substr(name.find_last_of('/') + 1);
  for (char& c : base)
    if (c == ' ' || c == '\\') c = '_';
  return std::to_string(generation) + "." + std::to_string(index + 1) + "." + base;
}

// A whole word that is a number that fits 64 bits.
bool Number(const std::string& word, int64_t& value) {
  const char* end = word.data() + word.size();
  // from_chars takes a minus sign, so "-1" is a number here, while "12x" stops short of the end
  // and is refused.
  const auto [at, error] = std::from_chars(word.data(), end, value);
  return error == std::errc() && at == end && !word.empty();
}

// The current size and change time of `path`; false when it is not there.
bool SizeAndTime(const std::string& path, int64_t& size, int64_t& time) {
  platform::tFile f;
  if (!f.Open(path, platform::tOpenMode::ReadOnly).Ok()) return false;
  size = f.Size();
  time = f.ChangeTimeNs();
  return size >= 0;
}

}  // namespace

std::string MonthAndYear(int32_t monthOrDate) {
  // A yyyymm month has six digits, so a value above 999999 is a date: 20240131 / 100 gives 202401,
  // from which % 100 takes month 1 and / 100 takes 2024.
  const int32_t month = monthOrDate > 999999 ? monthOrDate / 100 : monthOrDate;
  return MonthName(month % 100) + " " + std::to_string(month / 100);
}

tMonthJournal::tMonthJournal(const std::string& folder)
    : company_(WithSlash(folder)), journal_(company_ + kFolderName + "/") {}

std::string tMonthJournal::Path(const std::string& name) const {
  // Files outside the company folder are listed with their full path, which is used as it stands.
  return !name.empty() && name[0] == '/' ? name : company_ + name;
}

bool tMonthJournal::Lock(std::string& problem) {
  const platform::tIoResult r = lock_.Lock(company_);
  // EWOULDBLOCK means that the lock is held elsewhere, which the user can wait out; other errors
  // are reported with their own text.
  if (r.Error == EWOULDBLOCK) {
    problem = "Another transaction run of the company in " + company_ + " is in progress; try again later";
    return false;
  }
  if (!r.Ok()) {
    problem = "The run lock cannot be taken: " + r.Text();
    return false;
  }
  return true;
}

bool tMonthJournal::Load(std::string& problem) {
  // Cleared first, so that a missing state file leaves state None and generation 0, from which
  // Begin makes set 1.
  state_ = tMonthState::None;
  month_ = date_ = 0;
  generation_ = 0;
  files_.clear();
  const std::string path = journal_ + kStateName;
  if (!platform::FileExists(path)) return true;
  std::string text;
  const platform::tIoResult r = platform::ReadWholeFile(path, kStateLimit, text);
  if (!r.Ok()) {
    problem = "The month journal cannot be read: " + r.Text();
    return false;
  }
  std::istringstream in(text);
  std::string line;
  int number = 0;
  bool haveState = false;
  auto bad = [&] {
    problem = "Line " + std::to_string(number) + " of the month journal " + path + " makes no sense: " + line;
    return false;
  };
  while (std::getline(in, line)) {
    ++number;
    // Save ends its lines in CR LF and getline takes off just the LF.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (number == 1) {
      if (line != kFirstLine) return bad();
      continue;
    }
    std::istringstream words(line);
    std::string key, a, b;
    words >> key;
    int64_t x = 0, y = 0;
    // The file name stands last and runs to the end of the line, so blanks inside it survive.
    auto rest = [&] {
      std::string name;
      std::getline(words >> std::ws, name);
      return name;
    };
    // Each condition reads its words and checks their range in one go, so a known word with a bad
    // value falls through to the last branch and stops the load just as an unknown word does.
    if (key == "MONTH" && (words >> a) && Number(a, x) && x > 190000 && x < 1000000) {
      month_ = static_cast<int32_t>(x);
    } else if (key == "DATE" && (words >> a) && Number(a, x) && x > 19000000 && x < 100000000) {
      date_ = static_cast<int32_t>(x);
    } else if (key == "STATE" && (words >> a) && (a == "OPEN" || a == "DONE")) {
      state_ = a == "OPEN" ? tMonthState::Open : tMonthState::Done;
      haveState = true;
    } else if (key == "GENERATION" && (words >> a) && Number(a, x) && x > 0) {
      generation_ = x;
    } else if ((key == "COPY" || key == "INPUT") && (words >> a >> b) && Number(a, x) && x >= 0 &&
               b.find('/') == std::string::npos) {
      // A copy name with a slash does not get here, which keeps the name inside the journal
      // folder.
      tJournalFile f;
      f.Kind = key == "COPY" ? tJournalKind::Copy : tJournalKind::Input;
      f.Size = x;
      f.CopyName = b;
      f.Name = rest();
      if (f.Name.empty()) return bad();
      files_.push_back(f);
    } else if (key == "LOG" && (words >> a) && Number(a, x)) {
      tJournalFile f;
      f.Kind = tJournalKind::Log;
      f.Size = x;
      f.Name = rest();
      if (f.Name.empty()) return bad();
      files_.push_back(f);
    } else if (key == "AFTER" && (words >> a >> b) && Number(a, x) && Number(b, y)) {
      // The file is looked up among those read so far, so an AFTER line must follow the COPY,
      // INPUT or LOG line of its file.
      const std::string name = rest();
      bool found = false;
      for (tJournalFile& f : files_)
        if (f.Name == name) {
          f.AfterSize = x;
          f.AfterTime = y;
          found = true;
        }
      if (!found) return bad();
    } else if (!line.empty()) {
      return bad();
    }
  }
  // An empty file, or one that ends early between two lines, passes the loop without complaint and
  // is caught here. The two dates must agree too: DATE 20240131 goes with MONTH 202401 alone.
  if (!haveState || month_ == 0 || date_ / 100 != month_ || generation_ == 0) {
    problem = "The month journal " + path + " is incomplete";
    return false;
  }
  return true;
}

// An open month is settled first, whatever `replace` says. With 202401 done, 202401 again needs
// `replace`, 202312 is refused, and 202402 goes on to the `monthFinished` test, as does any month
// when no journal was found.
tMonthDecision tMonthJournal::Decide(int32_t date, bool replace, bool monthFinished) const {
  const int32_t asked = date / 100;
  const std::string last = MonthAndYear(month_) + " (run date " + std::to_string(date_) + ")";
  if (state_ == tMonthState::Open) {
    if (asked == month_) return {tMonthStart::PutBack, ""};
    return {tMonthStart::Refuse, "The run of " + last +
                                     " did not finish: run that month again first (its files are put back as they "
                                     "were before it and the month is run from the start)"};
  }
  if (state_ == tMonthState::Done) {
    if (asked == month_) {
      if (replace) return {tMonthStart::Replace, ""};
      return {tMonthStart::Refuse, "The month of " + last +
                                       " was run already; nothing is changed. To run it again, ask to replace it "
                                       "(-REPLACE)"};
    }
    if (asked < month_)
      return {tMonthStart::Refuse, MonthAndYear(asked) + " comes before " + last +
                                       ", the last month run; only the last month run can be run again"};
  }
  if (monthFinished)
    return {tMonthStart::Refuse, "The month of " + MonthAndYear(asked) +
                                     " was run already (its transaction database ends with its closing record) and "
                                     "no before-images of it are kept; nothing is changed"};
  return {tMonthStart::Fresh, ""};
}

bool tMonthJournal::ChangedSinceRun(const tJournalFile& f) const {
  int64_t size = -1, time = -1;
  // A log that was missing when the run finished has AfterSize -1 and counts as unchanged while it
  // is still missing. A file with a recorded size that can no longer be opened counts as changed.
  if (!SizeAndTime(Path(f.Name), size, time)) return f.AfterSize != -1;
  // For a log the size alone decides; its change time is not compared.
  return size != f.AfterSize || (f.Kind != tJournalKind::Log && time != f.AfterTime);
}

bool tMonthJournal::PutBack(bool replacing, std::vector<std::string>& kept, std::string& problem) {
  if (replacing) {
    // All files are checked before the first write, so a refusal leaves everything as it was. A
    // changed input does not refuse the replacement; the loop below deals with it.
    for (const tJournalFile& f : files_)
      if (f.Kind != tJournalKind::Input && ChangedSinceRun(f)) {
        problem = f.Name + " was changed after the run of " + MonthAndYear(month_) +
                  "; replacing the month would lose that change. Nothing is changed";
        return false;
      }
    // From here on the month counts as not finished: a run stopped while the
    // files go back puts them back again.
    state_ = tMonthState::Open;
    if (!Save(problem)) return false;
  }
  for (const tJournalFile& f : files_) {
    const std::string path = Path(f.Name);
    platform::tIoResult r;
    if (f.Kind == tJournalKind::Log) {
      // The log was not there before the run, so it is removed altogether.
      if (f.Size < 0) {
        r = platform::RemoveFile(path);
      } else if (platform::FileExists(path)) {
        platform::tFile log;
        r = log.Open(path, platform::tOpenMode::ReadWrite);
        // The log is cut but not grown: one of 5300 bytes that had 5000 before the run goes back
        // to 5000, and a second pass after a stopped one finds nothing more to cut.
        if (r.Ok() && log.Size() > f.Size) r = log.SetSize(f.Size);
        if (r.Ok()) r = log.Sync();
      }
    } else {
      // The sizes and times of the finished run are still in files_, although the open state saved
      // above carries no AFTER lines. The test must come before the target is opened for writing.
      if (replacing && f.Kind == tJournalKind::Input && ChangedSinceRun(f)) {
        kept.push_back(f.Name);
        continue;
      }
      platform::tFile copy, target;
      r = copy.Open(journal_ + f.CopyName, platform::tOpenMode::ReadOnly);
      // In place (the in-force lock holds the file open): made only when
      // it is missing.
      if (r.Ok())
        r = target.Open(path, platform::FileExists(path) ? platform::tOpenMode::ReadWrite
                                                         : platform::tOpenMode::OpenOrCreate);
      if (r.Ok()) r = target.CopyFrom(copy, f.Size);
      if (r.Ok()) r = target.Sync();
    }
    if (!r.Ok()) {
      problem = "The before-image of " + f.Name + " cannot be put back: " + r.Text();
      return false;
    }
  }
  return true;
}

bool tMonthJournal::Begin(int32_t date, const std::vector<tJournalFile>& files, std::string& problem) {
  if (!platform::CreateOneDirectory(journal_)) {
    problem = "The month journal folder " + journal_ + " cannot be made: " + std::strerror(errno);
    return false;
  }
  const int32_t month = date / 100;
  // One past the set that the state file lists, so the old copies stay untouched until the new
  // state is saved.
  const int64_t generation = generation_ + 1;
  std::vector<tJournalFile> kept = files;
  // Every copy is made and started on its way to the disk before the first
  // is synced: the disk writes one while the next is copied.
  std::vector<std::unique_ptr<platform::tOutputFile>> copies;
  std::vector<std::string> names;
  for (size_t i = 0; i < kept.size(); ++i) {
    tJournalFile& f = kept[i];
    // With company_ "/data/co/", the name "/data/co/X.DAT" is listed as "X.DAT"; a file elsewhere
    // keeps its full path.
    f.Name = Absolute(f.Name);
    if (f.Name.rfind(company_, 0) == 0) f.Name = f.Name.substr(company_.size());
    f.AfterSize = f.AfterTime = -1;
    platform::tFile source;
    const platform::tIoResult opened = source.Open(Path(f.Name), platform::tOpenMode::ReadOnly);
    if (f.Kind == tJournalKind::Log) {
      // A log may be missing, and -1 records that for PutBack. A Copy or Input file has to exist:
      // its failed open is carried into `r` below and ends Begin.
      f.Size = opened.Ok() ? source.Size() : -1;
      continue;
    }
    f.CopyName = CopyNameOf(generation, i, f.Name);
    f.Size = opened.Ok() ? source.Size() : -1;
    auto out = std::make_unique<platform::tOutputFile>();
    platform::tIoResult r = opened;
    // A file that opened but gives no size has its error in LastResult; CopyFrom must not be given
    // a negative size.
    if (r.Ok() && f.Size < 0) r = source.LastResult();
    if (r.Ok()) r = out->Begin(journal_ + f.CopyName);
    if (r.Ok()) r = out->File().CopyFrom(source, f.Size);
    if (!r.Ok()) {
      problem = "The before-image of " + f.Name + " cannot be kept: " + r.Text();
      return false;  // the copies made so far are removed unnamed
    }
    out->File().StartWriteBack(0, static_cast<size_t>(f.Size));
    copies.push_back(std::move(out));
    // `names` runs beside `copies`, not beside `kept`: logs are skipped above, so the same index
    // can mean different files in the two lists.
    names.push_back(f.Name);
  }
  for (size_t i = 0; i < copies.size(); ++i) {
    const platform::tIoResult r = copies[i]->Commit();
    if (!r.Ok()) {
      problem = "The before-image of " + names[i] + " cannot be kept: " + r.Text();
      copies.clear();  // the copies not yet named go
      // files_ still lists the old set at this point, so the old copies stay.
      RemoveCopiesNotListed();  // and those of the set already named
      return false;
    }
  }
  // The members change after the last copy has its name, so a failed copy leaves the loaded month
  // in place.
  month_ = month;
  date_ = date;
  generation_ = generation;
  files_ = kept;
  state_ = tMonthState::Open;
  if (!Save(problem)) return false;
  // files_ is now the new list, so the old set goes; before Save the state file would still have
  // needed it.
  RemoveCopiesNotListed();
  return true;
}

// The outputs must exist and are just synced; the month's own files also have their size and time
// recorded for ChangedSinceRun. When a sync fails the state file is not rewritten, so a month it
// calls open stays open.
bool tMonthJournal::MarkDone(const std::vector<std::string>& outputs, std::string& problem) {
  auto sync = [&](const std::string& path, bool mayBeMissing, int64_t* size, int64_t* time) {
    platform::tFile f;
    platform::tIoResult r = f.Open(path, platform::tOpenMode::ReadOnly);
    if (!r.Ok() && r.Error == ENOENT && mayBeMissing) return true;
    if (r.Ok()) r = f.Sync();
    if (r.Ok() && size) {
      *size = f.Size();
      *time = f.ChangeTimeNs();
    }
    if (!r.Ok()) problem = "The month cannot be marked finished: " + r.Text();
    return r.Ok();
  };
  // Every file is started on its way to the disk before the first is
  // synced: the disk takes them together instead of one after the other.
  auto start = [](const std::string& path) {
    platform::tFile f;
    if (!f.Open(path, platform::tOpenMode::ReadOnly).Ok()) return;  // reported by its sync
    const int64_t size = f.Size();
    if (size > 0) f.StartWriteBack(0, static_cast<size_t>(size));
  };
  for (const std::string& output : outputs) start(output);
  for (const tJournalFile& f : files_) start(Path(f.Name));
  for (const std::string& output : outputs)
    if (!sync(output, false, nullptr, nullptr)) return false;
  for (tJournalFile& f : files_) {
    // For a missing log `sync` returns before it sets the values, so the -1 given here is what
    // ChangedSinceRun later compares with.
    f.AfterSize = f.AfterTime = -1;
    if (!sync(Path(f.Name), f.Kind == tJournalKind::Log, &f.AfterSize, &f.AfterTime)) return false;
  }
  state_ = tMonthState::Done;
  return Save(problem);
}

// The text gets the state file's name at Commit, so a write that fails before then does not put a
// partial text in its place. Words and their order must match what Load reads.
bool tMonthJournal::Save(std::string& problem) {
  std::string text = std::string(kFirstLine) + "\r\nMONTH " + std::to_string(month_) + "\r\nDATE " +
                     std::to_string(date_) + "\r\nSTATE " + (state_ == tMonthState::Done ? "DONE" : "OPEN") +
                     "\r\nGENERATION " + std::to_string(generation_) + "\r\n";
  for (const tJournalFile& f : files_)
    text += KindWord(f.Kind) + " " + std::to_string(f.Size) + " " +
            (f.Kind == tJournalKind::Log ? "" : f.CopyName + " ") + f.Name + "\r\n";
  if (state_ == tMonthState::Done)
    for (const tJournalFile& f : files_)
      text += "AFTER " + std::to_string(f.AfterSize) + " " + std::to_string(f.AfterTime) + " " + f.Name + "\r\n";
  platform::tOutputFile out;
  platform::tIoResult r = out.Begin(journal_ + kStateName);
  if (r.Ok()) r = out.Append(text.data(), text.size());
  if (r.Ok()) r = out.Commit();
  if (!r.Ok()) problem = "The month journal cannot be written: " + r.Text();
  return r.Ok();
}

// What stays depends on files_ alone, so it must describe the wanted set before the call. A
// removal that fails is not reported; the file is tried again at the next call.
void tMonthJournal::RemoveCopiesNotListed() {
  for (const std::string& name : platform::ListDirectory(journal_)) {
    if (name == kStateName) continue;
    bool listed = false;
    // A log has an empty CopyName, which matches no entry of the folder.
    for (const tJournalFile& f : files_) listed = listed || f.CopyName == name;
    if (!listed) platform::RemoveFile(journal_ + name);
  }
}
