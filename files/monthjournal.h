// The month as one unit of work of the transaction run: before the run
// changes any file in place it keeps each such file as it was (its
// before-image: a whole copy, or the size of a log that only grows) in the
// company's folder "MonthJournal", synced, and a state file that says which
// month the before-images belong to and whether that month finished.
//
//   MonthJournal/MONTH.JNL     the state, text lines ending in CR LF, written
//                              whole and put under its name in one step:
//                                "MONTH JOURNAL 1"
//                                "MONTH yyyymm" "DATE yyyymmdd"
//                                "STATE OPEN" or "STATE DONE"
//                                "GENERATION g" (the set of copies)
//                                "COPY <size> <copy name> <file>" (kind
//                                "INPUT" as "COPY", for files the month
//                                brings rather than keeps: the extract,
//                                the trailer and specified-reinsurance
//                                files)
//                                "LOG <size> <file>" (-1: not there)
//                                "AFTER <size> <time ns> <file>" (DONE)
//   MonthJournal/g.n.NAME      the before-image of the n-th file, in the
//                              g-th set of copies (a new set never takes
//                              the names of the set the state lists)
// File names are relative to the company folder. A run holds an advisory
// lock on the company folder itself while it works: one run at a time.
//
// A month is open from the moment its before-images are kept until the run
// ends normally; a month found open (a run that was stopped, killed or hit
// a full disk) is put back from its before-images before it runs again. A
// finished month is put back only when asked to replace it, and only when
// its files are still as the run left them; an input replaced since then
// is kept as the month's new input.
//
// Failures come back as texts naming the file (false results); nothing
// here ends the program.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/file.h"

enum class tJournalKind {
  Copy,   // a file the run changes in place: a whole copy
  Input,  // the same, for a file the month brings (kept when replaced)
  Log,    // a file the run only appends to: its size
};

struct tJournalFile {
  tJournalKind Kind = tJournalKind::Copy;
  std::string Name;        // relative to the company folder
  int64_t Size = -1;       // before the run; -1: the file was not there
  std::string CopyName;    // in the journal folder (Copy and Input)
  int64_t AfterSize = -1;  // as the finished run left it
  int64_t AfterTime = -1;  // its last change time then (ns)
};

enum class tMonthState { None, Open, Done };

// What a run of a month does with what the journal holds.
enum class tMonthStart {
  Fresh,    // keep new before-images, then run
  PutBack,  // the month did not finish: put its files back, then run
  Replace,  // the month finished; put its files back and run it again
  Refuse,   // nothing is written; Reason says why
};

struct tMonthDecision {
  tMonthStart Start = tMonthStart::Refuse;
  std::string Reason;
};

class tMonthJournal {
 public:
  // The journal of the company folder `folder` (with or without its final
  // "/"). Nothing is read or made yet.
  explicit tMonthJournal(const std::string& folder);

  // Takes the run's lock on the company folder; false (with `problem`)
  // when another run holds it. Nothing is written.
  bool Lock(std::string& problem);
  // Reads the state file; no file is state None. False (with `problem`)
  // when it cannot be read or makes no sense.
  bool Load(std::string& problem);

  // What a run of the month of `date` does. `replace`: the user asked to
  // run a finished month again. `monthFinished`: the month's transaction
  // database exists and ends with its closing record (a month finished
  // before this journal knew of it).
  tMonthDecision Decide(int32_t date, bool replace, bool monthFinished) const;

  // Puts back the files of the open month (PutBack), or of the finished
  // month (Replace: refused, nothing written, when a file the month keeps
  // was changed since the run; the state is first set open again). Each
  // file gets its before-image's bytes in place (its name and identity
  // stay), a log its old size; each is synced. `kept` gets the inputs that
  // were replaced since the run and are kept as they are.
  bool PutBack(bool replacing, std::vector<std::string>& kept, std::string& problem);

  // Keeps the before-images of `files` (Name and Kind set; names inside the
  // company folder may be given with its path) for the month of `date`: a
  // new set of copies made and synced, then the state OPEN put under its
  // name; the copies it no longer lists go afterwards. A copy that cannot
  // be made leaves none of the new set, and the state as it was.
  bool Begin(int32_t date, const std::vector<tJournalFile>& files, std::string& problem);

  // The month finished: every file of the month and `outputs` synced, their
  // sizes and times recorded, the state DONE put under its name.
  bool MarkDone(const std::vector<std::string>& outputs, std::string& problem);

  tMonthState State() const { return state_; }
  int32_t Month() const { return month_; }  // yyyymm
  int32_t Date() const { return date_; }
  const std::vector<tJournalFile>& Files() const { return files_; }
  // The journal folder, with its final "/".
  const std::string& Folder() const { return journal_; }

 private:
  std::string Path(const std::string& name) const;  // a name of the company folder
  bool Save(std::string& problem);
  bool ChangedSinceRun(const tJournalFile& f) const;
  void RemoveCopiesNotListed();

  std::string company_;  // with its final "/"
  std::string journal_;
  platform::tFolderLock lock_;
  tMonthState state_ = tMonthState::None;
  int32_t month_ = 0;
  int32_t date_ = 0;
  int64_t generation_ = 0;
  std::vector<tJournalFile> files_;
};

// "January 2024" for 202401 (a yyyymm month) or a yyyymmdd date.
std::string MonthAndYear(int32_t monthOrDate);
