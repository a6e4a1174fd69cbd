// The positioned file type and the whole-output writer: short transfers,
// interrupted calls, a full disk, refused permissions, files that are not
// regular files, links under an output's name, and the clean-up of outputs
// on halt and on a stop signal.
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/halt.h"
#include "platform/paths.h"
#include "support/test_util.h"

using namespace platform;

namespace {

std::string Pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + i / 7) & 0xFF);
  return s;
}

// Names of the entries of a folder, dot files included.
std::vector<std::string> Entries(const std::string& dir) { return ListDirectory(dir); }

struct FaultGuard {
  ~FaultGuard() { faults::ClearIoFaults(); }
};

}  // namespace

// ---- Transfers --------------------------------------------------------------------

TEST(File, ShortAndInterruptedTransfersAreContinued) {
  struct Case {
    const char* what;
    int interrupts;
    size_t chunk;
  } cases[] = {
      {"plain", 0, 0},
      {"short transfers of 7 bytes", 0, 7},
      {"short transfers of 4096 bytes", 0, 4096},
      {"25 interrupted calls", 25, 0},
      {"interrupted and short", 25, 1000},
  };
  const std::string bytes = Pattern(200000);
  for (const auto& c : cases) {
    vttest::TempDir dir;
    FaultGuard guard;
    tFile f;
    ASSERT_TRUE(f.Open(dir / "x.bin", tOpenMode::CreateInPlace).Ok()) << c.what;
    faults::InjectIoFaults(c.interrupts, c.chunk);
    tIoResult w = f.WriteAt(0, bytes.data(), bytes.size());
    EXPECT_TRUE(w.Ok()) << c.what << ": " << w.Text();
    faults::InjectIoFaults(c.interrupts, c.chunk);
    std::string back(bytes.size(), '\0');
    EXPECT_TRUE(f.ReadExactAt(0, back.data(), back.size()).Ok()) << c.what;
    EXPECT_EQ(back, bytes) << c.what;
    // At the end of the file a read gives what is there.
    size_t got = 0;
    char tail[100];
    EXPECT_TRUE(f.ReadAt(static_cast<int64_t>(bytes.size()) - 30, tail, sizeof tail, got).Ok());
    EXPECT_EQ(got, 30u) << c.what;
    tIoResult exact = f.ReadExactAt(static_cast<int64_t>(bytes.size()) - 30, tail, sizeof tail);
    EXPECT_EQ(exact.Error, EIO) << c.what;
    EXPECT_NE(exact.Text().find("short"), std::string::npos) << exact.Text();
    EXPECT_TRUE(f.Close().Ok());
    EXPECT_EQ(vttest::ReadFile(dir / "x.bin"), bytes) << c.what;
  }
}

// A copy of a file's first bytes over another: the system's copy, the
// buffered copy under short and interrupted transfers, a destination longer
// than the copy (cut), a source shorter than asked (refused), a full disk.
TEST(File, CopyFromMakesTheFileThatManyBytesOfTheSource) {
  struct Case {
    const char* what;
    bool faults;
    int interrupts;
    size_t chunk;
    int64_t failAfter;  // bytes written before the disk is full; -1 never
    size_t sourceSize, copied, oldSize;
    int error;          // the expected result; 0 the copy is made
  } cases[] = {
      {"the system's copy, 3 MiB", false, 0, 0, -1, 3u << 20, 3u << 20, 0, 0},
      {"buffered, short transfers and interrupts", true, 20, 4093, -1, 3u << 20, 3u << 20, 0, 0},
      {"a longer file is cut to the copy", false, 0, 0, -1, 5000, 5000, 70000, 0},
      {"the first bytes only", false, 0, 0, -1, 70000, 1234, 100, 0},
      {"nothing: the file is emptied", false, 0, 0, -1, 70000, 0, 100, 0},
      {"a source shorter than asked", false, 0, 0, -1, 1000, 2000, 0, EIO},
      {"a full disk", true, 0, 0, 100000, 3u << 20, 3u << 20, 0, ENOSPC},
  };
  for (const auto& c : cases) {
    vttest::TempDir dir;
    FaultGuard guard;
    const std::string source = Pattern(c.sourceSize);
    vttest::WriteFile(dir / "from.bin", source);
    vttest::WriteFile(dir / "to.bin", std::string(c.oldSize, 'x'));
    tFile from, to;
    ASSERT_TRUE(from.Open(dir / "from.bin", tOpenMode::ReadOnly).Ok());
    ASSERT_TRUE(to.Open(dir / "to.bin", tOpenMode::ReadWrite).Ok());
    if (c.faults) faults::InjectIoFaults(c.interrupts, c.chunk, c.failAfter, ENOSPC);
    const tIoResult r = to.CopyFrom(from, static_cast<int64_t>(c.copied));
    faults::ClearIoFaults();
    EXPECT_EQ(r.Error, c.error) << c.what << ": " << r.Text();
    if (c.error == 0) {
      EXPECT_TRUE(vttest::ReadFile(dir / "to.bin") == source.substr(0, c.copied)) << c.what;
    }
    if (c.error == EIO) {
      EXPECT_NE(r.Text().find("short"), std::string::npos) << r.Text();
    }
  }
}

// A folder lock is one run's at a time: another process is refused at once
// while it is held, and takes it once it is given up; nothing is made in
// the folder.
TEST(File, AFolderLockHoldsOffAnotherProcess) {
  vttest::TempDir dir;
  auto lockedInChild = [&] {
    const pid_t child = fork();
    if (child == 0) {
      tFolderLock lock;
      const tIoResult r = lock.Lock(dir.path());
      _exit(r.Ok() ? 0 : r.Error == EWOULDBLOCK ? 1 : 2);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  tFolderLock lock;
  ASSERT_TRUE(lock.Lock(dir.path()).Ok());
  EXPECT_EQ(lockedInChild(), 1);
  lock.Unlock();
  EXPECT_EQ(lockedInChild(), 0);
  EXPECT_TRUE(Entries(dir.path()).empty());
  EXPECT_EQ(lock.Lock(dir / "missing").Error, ENOENT);
}

namespace {
volatile sig_atomic_t g_alarms = 0;
extern "C" void CountAlarm(int) { g_alarms = g_alarms + 1; }
}  // namespace

// The size the object knows answers for a position inside it; beyond it
// the system is asked, so another writer's growth is seen.
TEST(File, AtLeastKnowsTheSizeSeenAndAsksBeyondIt) {
  vttest::TempDir dir;
  const std::string path = dir / "grows";
  vttest::WriteFile(path, std::string(100, 'a'));
  tFile f, other;
  ASSERT_TRUE(f.Open(path, tOpenMode::ReadWrite).Ok());
  EXPECT_TRUE(f.AtLeast(0));
  EXPECT_TRUE(f.AtLeast(100));
  EXPECT_FALSE(f.AtLeast(101));
  ASSERT_TRUE(f.WriteAt(200, "bytes", 5).Ok());
  EXPECT_TRUE(f.AtLeast(205));
  EXPECT_FALSE(f.AtLeast(206));
  ASSERT_TRUE(other.Open(path, tOpenMode::ReadWrite).Ok());
  ASSERT_TRUE(other.WriteAt(399, "z", 1).Ok());
  EXPECT_TRUE(f.AtLeast(400));
  ASSERT_TRUE(f.SetSize(50).Ok());
  EXPECT_FALSE(f.AtLeast(51));
  f.Close();
  EXPECT_FALSE(f.AtLeast(0)) << "a closed file holds nothing";
}

TEST(File, ASignalDuringALargeWriteLosesNothing) {
  vttest::TempDir dir;
  struct sigaction sa {}, old {};
  sa.sa_handler = CountAlarm;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no restart: an interrupted call comes back with EINTR
  ASSERT_EQ(sigaction(SIGALRM, &sa, &old), 0);
  itimerval every{{0, 200}, {0, 200}};
  setitimer(ITIMER_REAL, &every, nullptr);
  const std::string bytes = Pattern(size_t{64} << 20);
  tFile f;
  ASSERT_TRUE(f.Open(dir / "big.bin", tOpenMode::CreateInPlace).Ok());
  tIoResult r = f.WriteAt(0, bytes.data(), bytes.size());
  std::string back(bytes.size(), '\0');
  tIoResult rr = f.ReadExactAt(0, back.data(), back.size());
  itimerval off{};
  setitimer(ITIMER_REAL, &off, nullptr);
  sigaction(SIGALRM, &old, nullptr);
  EXPECT_TRUE(r.Ok()) << r.Text();
  EXPECT_TRUE(rr.Ok()) << rr.Text();
  EXPECT_TRUE(back == bytes);
  EXPECT_GT(g_alarms, 0);
}

// A small tmpfs fills; without the right to mount one the disk is made full
// by the fault injection instead.
TEST(File, AFullDiskIsReportedAndTheOutputIsNotLeft) {
  vttest::TempDir dir;
  const std::string mnt = dir / "small";
  ASSERT_EQ(mkdir(mnt.c_str(), 0777), 0);
  const bool mounted = mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=256k") == 0;
  FaultGuard guard;
  if (!mounted) faults::InjectIoFaults(0, 0, 256 * 1024, ENOSPC);
  vttest::WriteFile(mnt + "/out.txt", "the old complete output");
  tOutputFile out;
  ASSERT_TRUE(out.Begin(mnt + "/out.txt").Ok());
  const std::string bytes = Pattern(1 << 20);
  tIoResult r = out.Append(bytes.data(), bytes.size());
  EXPECT_EQ(r.Error, ENOSPC) << r.Text();
  EXPECT_NE(r.Text().find("No space left"), std::string::npos) << r.Text();
  out.Abandon();
  EXPECT_EQ(vttest::ReadFile(mnt + "/out.txt"), "the old complete output");
  EXPECT_EQ(Entries(mnt), std::vector<std::string>{"out.txt"});
  if (mounted) umount(mnt.c_str());
}

// Tests run as root, whom permissions do not stop: the refused open is tried
// by a child that has given up root.
TEST(File, APermissionRefusedIsReportedAsSuch) {
  vttest::TempDir dir;
  const std::string path = dir / "secret.bin";
  vttest::WriteFile(path, "x");
  ASSERT_EQ(chmod(path.c_str(), 0600), 0);
  chmod(dir.path().c_str(), 0755);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (geteuid() == 0) {
      if (setuid(65534) != 0) _exit(90);
    } else if (chmod(path.c_str(), 0) != 0) {
      _exit(91);
    }
    tFile f;
    tIoResult r = f.Open(path, tOpenMode::ReadOnly);
    _exit(r.Error == EACCES && r.Text().find("Permission denied") != std::string::npos ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// ---- What is not a regular file ---------------------------------------------------

TEST(File, OnlyRegularFilesAreOpened) {
  vttest::TempDir dir;
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0666), 0);
  int s = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::string sock = dir / "sock";
  ASSERT_LT(sock.size(), sizeof addr.sun_path);
  std::strcpy(addr.sun_path, sock.c_str());
  ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(symlink((dir / "missing").c_str(), (dir / "dangling").c_str()), 0);
  ASSERT_EQ(mkdir((dir / "folder").c_str(), 0777), 0);
  struct Case {
    std::string name;
    int error;
    const char* named;
  } cases[] = {
      {dir / "fifo", EINVAL, "a FIFO"},
      {dir / "sock", EINVAL, "a socket"},
      {"/dev/null", EINVAL, "a character device"},
      {dir / "dangling", ENOENT, "a symbolic link to a missing file"},
      {dir / "folder", EISDIR, "a directory"},
      {dir / "nothing", ENOENT, "No such file"},
  };
  for (const auto& c : cases)
    for (tOpenMode mode : {tOpenMode::ReadOnly, tOpenMode::ReadWrite}) {
      tFile f;
      tIoResult r = f.Open(c.name, mode);  // returns at once: a FIFO never blocks it
      EXPECT_EQ(r.Error, c.error) << c.name;
      EXPECT_NE(r.Text().find(c.named), std::string::npos) << r.Text();
      EXPECT_NE(r.Text().find(c.name), std::string::npos) << r.Text();
      EXPECT_FALSE(f.IsOpen());
    }
  close(s);
}

TEST(File, AFolderUnderAnotherCaseIsUsed) {
  vttest::TempDir dir;
  ASSERT_EQ(mkdir((dir / "T$Temp").c_str(), 0777), 0);
  tFile f;
  ASSERT_TRUE(f.Open(dir / "T$temp/T$Files", tOpenMode::CreateInPlace).Ok());
  EXPECT_EQ(f.Path(), dir / "T$Temp/T$Files");
  EXPECT_TRUE(f.WriteAt(0, "abc", 3).Ok());
  EXPECT_TRUE(f.Close().Ok());
  EXPECT_EQ(vttest::ReadFile(dir / "T$Temp/T$Files"), "abc");
  tOutputFile out;
  ASSERT_TRUE(out.Begin(dir / "t$TEMP/new.txt").Ok());
  ASSERT_TRUE(out.Append("new", 3).Ok());
  ASSERT_TRUE(out.Commit().Ok());
  EXPECT_EQ(vttest::ReadFile(dir / "T$Temp/new.txt"), "new");
}

TEST(File, WholeReadsAreBoundedBeforeAnythingIsAllocated) {
  vttest::TempDir dir;
  const std::string path = dir / "huge";
  {
    tFile f;
    ASSERT_TRUE(f.Open(path, tOpenMode::CreateInPlace).Ok());
    ASSERT_TRUE(f.SetSize(int64_t{3} << 30).Ok());  // 3 GB, sparse
  }
  std::string bytes;
  tIoResult r = ReadWholeFile(path, 1 << 20, bytes);
  EXPECT_EQ(r.Error, EFBIG);
  EXPECT_NE(r.Text().find("too big (3221225472 bytes"), std::string::npos) << r.Text();
  EXPECT_TRUE(bytes.empty());
  vttest::WriteFile(dir / "small", "12345");
  EXPECT_TRUE(ReadWholeFile(dir / "SMALL", 5, bytes).Ok());
  EXPECT_EQ(bytes, "12345");
}

// ---- Reading in order -------------------------------------------------------------

TEST(FileReader, LinesBytesAndPiecesAcrossTheBuffer) {
  vttest::TempDir dir;
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> lines;
  };
  const std::string longLine(70000, 'x');  // longer than the reader's buffer
  const std::vector<Case> cases = {
      {"empty", "", {}},
      {"one line without its end", "KEY   value", {"KEY   value"}},
      {"CR LF kept up to the LF", "A\r\nB\r\n", {"A\r", "B\r"}},
      {"an empty line", "A\n\nB", {"A", "", "B"}},
      {"a line across the buffer", longLine + "\nEND\n", {longLine, "END"}},
      {"bytes above 127 and zeros", std::string("\xFF\x00\x80\n", 4), {std::string("\xFF\x00\x80", 3)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vttest::WriteFile(dir / "F", c.bytes);
    tFileReader r;
    ASSERT_TRUE(r.Open(dir / "F").Ok());
    std::vector<std::string> lines;
    std::string line;
    while (r.ReadLine(line)) lines.push_back(line);
    EXPECT_EQ(lines, c.lines);
    EXPECT_TRUE(r.AtEnd());
    EXPECT_EQ(r.Get(), -1);
    EXPECT_TRUE(r.Result().Ok());

    // The same bytes through Get/Peek, and through Read in odd pieces.
    ASSERT_TRUE(r.Open(dir / "F").Ok());
    std::string got;
    while (!r.AtEnd()) {
      const int peeked = r.Peek();
      const int c2 = r.Get();
      ASSERT_EQ(peeked, c2);
      got.push_back(static_cast<char>(c2));
    }
    EXPECT_EQ(got, c.bytes);
    ASSERT_TRUE(r.Open(dir / "F").Ok());
    got.clear();
    char piece[977];
    for (size_t n; (n = r.Read(piece, sizeof piece)) > 0;) got.append(piece, n);
    EXPECT_EQ(got, c.bytes);
  }
  tFileReader fifo;
  ASSERT_EQ(::mkfifo((dir / "PIPE").c_str(), 0600), 0);
  EXPECT_FALSE(fifo.Open(dir / "PIPE").Ok());
  EXPECT_FALSE(fifo.IsOpen());
  EXPECT_TRUE(fifo.AtEnd());
}

TEST(File, CreateNewNeverOpensWhatIsAlreadyThere) {
  vttest::TempDir dir;
  tFile f;
  ASSERT_TRUE(f.Open(dir / "NEW", tOpenMode::CreateNew).Ok());
  ASSERT_TRUE(f.Append("line\r\n", 6).Ok());
  ASSERT_TRUE(f.Close().Ok());
  struct stat st {};
  ASSERT_EQ(::stat((dir / "NEW").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(f.Open(dir / "NEW", tOpenMode::CreateNew).Error, EEXIST);
  vttest::WriteFile(dir / "TARGET", "kept");
  ASSERT_EQ(::symlink((dir / "TARGET").c_str(), (dir / "LINK").c_str()), 0);
  ASSERT_EQ(::symlink((dir / "MISSING").c_str(), (dir / "DANGLING").c_str()), 0);
  EXPECT_EQ(f.Open(dir / "LINK", tOpenMode::CreateNew).Error, EEXIST);
  EXPECT_FALSE(f.Open(dir / "DANGLING", tOpenMode::CreateNew).Ok());
  EXPECT_EQ(vttest::ReadFile(dir / "TARGET"), "kept");
  EXPECT_FALSE(std::filesystem::exists(dir / "MISSING"));
}

// ---- Outputs ----------------------------------------------------------------------

TEST(OutputFile, NothingLiesUnderTheFinalNameUntilCommit) {
  vttest::TempDir dir;
  vttest::WriteFile(dir / "Out.txt", "old");
  tOutputFile out;
  ASSERT_TRUE(out.Begin(dir / "OUT.TXT").Ok());
  EXPECT_EQ(out.FinalPath(), dir / "Out.txt");
  ASSERT_TRUE(out.Append("new ", 4).Ok());
  ASSERT_TRUE(out.Append("bytes", 5).Ok());
  EXPECT_EQ(vttest::ReadFile(dir / "Out.txt"), "old");
  EXPECT_EQ(Entries(dir.path()).size(), 3u);  // the output, its temporary file and its lock
  ASSERT_TRUE(out.Commit().Ok());
  EXPECT_EQ(vttest::ReadFile(dir / "Out.txt"), "new bytes");
  EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"Out.txt"});
  // Abandoned: the old bytes stay.
  {
    tOutputFile second;
    ASSERT_TRUE(second.Begin(dir / "Out.txt").Ok());
    ASSERT_TRUE(second.Append("half", 4).Ok());
  }
  EXPECT_EQ(vttest::ReadFile(dir / "Out.txt"), "new bytes");
  EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"Out.txt"});
}

TEST(OutputFile, LinksInputsAndBusyNamesAreRefused) {
  vttest::TempDir dir;
  vttest::WriteFile(dir / "input.txt", "input");
  vttest::WriteFile(dir / "outside.txt", "outside");
  ASSERT_EQ(symlink((dir / "input.txt").c_str(), (dir / "sym.txt").c_str()), 0);
  ASSERT_EQ(link((dir / "outside.txt").c_str(), (dir / "hard.txt").c_str()), 0);
  ASSERT_EQ(mkfifo((dir / "fifo.txt").c_str(), 0666), 0);
  vttest::WriteFile(dir / "copy.txt", "copy");
  NoteRunInput(IdentityOf(dir / "copy.txt"));
  struct Case {
    const char* name;
    int error;
    const char* says;
  } cases[] = {
      {"sym.txt", ELOOP, "symbolic link"},
      {"hard.txt", EMLINK, "hard"},
      {"fifo.txt", EINVAL, "a FIFO"},
      {"copy.txt", EEXIST, "input of this run"},
  };
  for (const auto& c : cases) {
    tOutputFile out;
    tIoResult r = out.Begin(dir / c.name);
    EXPECT_EQ(r.Error, c.error) << c.name;
    EXPECT_NE(r.Text().find(c.says), std::string::npos) << r.Text();
    EXPECT_FALSE(out.Active());
  }
  ForgetRunInputs();
  EXPECT_EQ(vttest::ReadFile(dir / "input.txt"), "input");
  EXPECT_EQ(vttest::ReadFile(dir / "outside.txt"), "outside");
  // A link placed under the name while the output is written is still refused.
  tOutputFile late;
  ASSERT_TRUE(late.Begin(dir / "late.txt").Ok());
  ASSERT_TRUE(late.Append("x", 1).Ok());
  ASSERT_EQ(symlink((dir / "input.txt").c_str(), (dir / "late.txt").c_str()), 0);
  EXPECT_EQ(late.Commit().Error, ELOOP);
  EXPECT_EQ(vttest::ReadFile(dir / "input.txt"), "input");
  // A name another writer holds is busy.
  tOutputFile first, second;
  ASSERT_TRUE(first.Begin(dir / "shared.txt").Ok());
  tIoResult busy = second.Begin(dir / "shared.txt");
  EXPECT_EQ(busy.Error, EBUSY);
  EXPECT_NE(busy.Text().find("another run is writing"), std::string::npos) << busy.Text();
  ASSERT_TRUE(first.Commit().Ok());
  EXPECT_TRUE(second.Begin(dir / "shared.txt").Ok());
}

TEST(OutputFile, HaltAndStopSignalsRemoveTheTemporaryFile) {
  for (int how : {0, SIGTERM, SIGINT}) {
    vttest::TempDir dir;
    vttest::WriteFile(dir / "out.txt", "old");
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      tOutputFile* out = new tOutputFile;  // never freed: the process ends with it open
      if (!out->Begin(dir / "out.txt").Ok()) _exit(90);
      const std::string bytes = Pattern(1 << 20);
      if (!out->Append(bytes.data(), bytes.size()).Ok()) _exit(91);
      if (how == 0) Halt(kExitFatal);
      raise(how);
      _exit(92);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (how == 0) {
      ASSERT_TRUE(WIFEXITED(status));
      EXPECT_EQ(WEXITSTATUS(status), kExitFatal);
    } else {
      ASSERT_TRUE(WIFSIGNALED(status));
      EXPECT_EQ(WTERMSIG(status), how);
    }
    EXPECT_EQ(vttest::ReadFile(dir / "out.txt"), "old");
    EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"out.txt"}) << how;
  }
}

// A run killed outright leaves its temporary file (and the lock file) behind;
// the next run that writes the same output removes it, and only it.
TEST(OutputFile, AKilledRunsTemporaryFileGoesWithTheNextWriterOfTheName) {
  vttest::TempDir dir;
  vttest::WriteFile(dir / "out.txt", "old");
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    tOutputFile* out = new tOutputFile;
    if (!out->Begin(dir / "out.txt").Ok()) _exit(90);
    if (!out->Append("half", 4).Ok()) _exit(91);
    raise(SIGKILL);
    _exit(92);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  // Left: the lock file and ".out.txt.<child>.<n>.tmp".
  const std::vector<std::string> left = Entries(dir.path());
  ASSERT_EQ(left.size(), 3u);
  EXPECT_EQ(left[0].rfind(".out.txt." + std::to_string(child) + ".", 0), 0u) << left[0];
  EXPECT_EQ(left[0].substr(left[0].size() - 4), ".tmp");
  EXPECT_EQ(left[1], ".out.txt.lock");
  // Names that only look alike stay: another output's, not a process number.
  const std::vector<std::string> others = {".out.txt.x1.2.tmp", ".out.txt.1.2.tmpx", ".other.txt.7.0.tmp",
                                           ".out.txt.3.tmp", "out.txt.7.0.tmp"};
  for (const std::string& name : others) vttest::WriteFile(dir / name, "keep");
  tOutputFile next;
  ASSERT_TRUE(next.Begin(dir / "out.txt").Ok());
  ASSERT_TRUE(next.Append("new", 3).Ok());
  ASSERT_TRUE(next.Commit().Ok());
  EXPECT_EQ(vttest::ReadFile(dir / "out.txt"), "new");
  std::vector<std::string> expected = others;
  expected.push_back("out.txt");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Entries(dir.path()), expected);
}

// ---- Files changed in place ------------------------------------------------------

// Every mode that writes refuses what lies under the name when writing it
// would change another file (a link's target, a hard-linked twin, an input
// of the run) or is no regular file; nothing outside changes and nothing is
// created. Reading still follows a link.
TEST(File, WritingInPlaceRefusesLinksHardLinksSpecialFilesAndInputs) {
  vttest::TempDir dir;
  const std::string outside = dir / "outside.dat";
  struct tCase {
    const char* what;
    std::function<void(const std::string&)> make;
    int error;
    const char* says;
    bool onlyWhenMaking;  // refused only by the modes that create, empty or append
  };
  const std::vector<tCase> cases = {
      {"a symbolic link", [&](const std::string& n) { ASSERT_EQ(symlink(outside.c_str(), n.c_str()), 0); }, ELOOP,
       "symbolic link; not followed", false},
      {"a link to a missing file",
       [&](const std::string& n) { ASSERT_EQ(symlink((dir / "missing.dat").c_str(), n.c_str()), 0); }, ELOOP,
       "symbolic link; not followed", true},
      {"a hard link", [&](const std::string& n) { ASSERT_EQ(link(outside.c_str(), n.c_str()), 0); }, EMLINK,
       "other (hard) links", false},
      {"a FIFO", [](const std::string& n) { ASSERT_EQ(mkfifo(n.c_str(), 0666), 0); }, EINVAL, "a FIFO", false},
      {"a folder", [](const std::string& n) { ASSERT_EQ(mkdir(n.c_str(), 0777), 0); }, EISDIR, "a directory", false},
      {"an input of the run",
       [&](const std::string& n) {
         vttest::WriteFile(n, "input");
         NoteRunInput(IdentityOf(n));
       },
       EEXIST, "input of this run", false},
  };
  const tOpenMode modes[] = {tOpenMode::ReadWrite, tOpenMode::CreateInPlace, tOpenMode::OpenOrCreate,
                             tOpenMode::AppendCreate};
  int n = 0;
  for (const tCase& c : cases)
    for (tOpenMode mode : modes) {
      const bool makes = mode != tOpenMode::ReadWrite;
      if (c.onlyWhenMaking && !makes) continue;
      SCOPED_TRACE(std::string(c.what) + ", mode " + std::to_string(static_cast<int>(mode)));
      vttest::WriteFile(outside, "outside bytes");
      const std::string name = dir / ("NAME" + std::to_string(++n));
      c.make(name);
      tFile f;
      tIoResult r = f.Open(name, mode);
      EXPECT_EQ(r.Error, c.error);
      EXPECT_NE(r.Text().find(c.says), std::string::npos) << r.Text();
      EXPECT_NE(r.Text().find(name), std::string::npos) << r.Text();
      EXPECT_FALSE(f.IsOpen());
      EXPECT_EQ(vttest::ReadFile(outside), "outside bytes");
      EXPECT_FALSE(std::filesystem::exists(dir / "missing.dat"));
      ForgetRunInputs();
    }
  // Reading goes through a link as before.
  ASSERT_EQ(symlink(outside.c_str(), (dir / "read.lnk").c_str()), 0);
  tFile reader;
  ASSERT_TRUE(reader.Open(dir / "read.lnk", tOpenMode::ReadOnly).Ok());
  char first = 0;
  EXPECT_TRUE(reader.ReadExactAt(0, &first, 1).Ok());
  EXPECT_EQ(first, 'o');
}

// A file this process has open (an input being read, a file changed in
// place) is not opened a second time to be emptied, created or added to;
// once it is closed it may be.
TEST(File, AFileOpenInThisRunIsNotEmptiedByAnotherOpen) {
  vttest::TempDir dir;
  const std::string name = dir / "EXTRACT.XTR";
  vttest::WriteFile(name, "the extract");
  tFile held;
  ASSERT_TRUE(held.Open(name, tOpenMode::ReadWrite).Ok());
  for (tOpenMode mode : {tOpenMode::CreateInPlace, tOpenMode::OpenOrCreate, tOpenMode::AppendCreate}) {
    tFile second;
    tIoResult r = second.Open(name, mode);
    EXPECT_EQ(r.Error, EEXIST) << static_cast<int>(mode);
    EXPECT_NE(r.Text().find("has open already"), std::string::npos) << r.Text();
  }
  // Changing it in place through a second handle stays allowed.
  tFile again;
  EXPECT_TRUE(again.Open(name, tOpenMode::ReadWrite).Ok());
  EXPECT_EQ(vttest::ReadFile(name), "the extract");
  // A moved handle keeps the file held; the last close lets it go.
  tFile moved = std::move(held);
  EXPECT_EQ(tFile().Open(name, tOpenMode::CreateInPlace).Error, EEXIST);
  ASSERT_TRUE(moved.Close().Ok());
  EXPECT_EQ(tFile().Open(name, tOpenMode::CreateInPlace).Error, EEXIST);
  ASSERT_TRUE(again.Close().Ok());
  tFile emptied;
  ASSERT_TRUE(emptied.Open(name, tOpenMode::CreateInPlace).Ok());
  EXPECT_EQ(emptied.Size(), 0);
}

// A block buffer against a string given the same appends, resizes, clears
// and swaps: the bytes held are the same at every step, whether the buffer's
// memory is from the heap or from the system (sizes either side of
// kBlockBufferLarge), and growing keeps what it held.
TEST(BlockBuffer, HoldsWhatAStringGivenTheSameStepsHolds) {
  const std::string bytes = Pattern(3 * kBlockBufferLarge + 777);
  struct tStep {
    char what;  // 'a' append n bytes, 'r' resize to n (new bytes written), 'c' clear, 'v' reserve n, 's' swap twice
    size_t n;
  };
  const std::vector<std::vector<tStep>> cases = {
      {{'a', 0}, {'a', 1}, {'a', 499}, {'a', 500}},
      {{'a', 500}, {'a', kBlockBufferLarge - 1000}, {'a', 500}, {'a', 500}, {'a', 1}},
      {{'v', kBlockBufferLarge + 500}, {'a', 275}, {'a', kBlockBufferLarge}, {'c', 0}, {'a', 12}},
      {{'r', 64 << 10}, {'r', kBlockBufferLarge}, {'r', 10}, {'a', 2 * kBlockBufferLarge + 3}},
      {{'a', kBlockBufferLarge - 1}, {'s', 0}, {'a', 2}, {'r', 3 * kBlockBufferLarge}, {'s', 0}, {'c', 0}},
      {{'r', 0}, {'v', 0}, {'a', 1}, {'v', 2 * kBlockBufferLarge + 1}, {'a', 1}, {'r', 1}},
  };
  for (size_t c = 0; c < cases.size(); ++c) {
    SCOPED_TRACE("case " + std::to_string(c));
    tBlockBuffer buffer;
    std::string expected;
    size_t from = 0;  // where the next bytes are taken from
    auto next = [&](size_t n) {
      std::string piece;
      for (size_t i = 0; i < n; ++i) piece += bytes[(from + i) % bytes.size()];
      from += n;
      return piece;
    };
    for (const tStep& step : cases[c]) {
      if (step.what == 'a') {
        const std::string piece = next(step.n);
        buffer.Append(piece.data(), piece.size());
        expected += piece;
      } else if (step.what == 'r') {
        const size_t old = expected.size();
        buffer.Resize(step.n);
        expected.resize(step.n);
        if (step.n > old) {
          const std::string piece = next(step.n - old);
          std::memcpy(buffer.Data() + old, piece.data(), piece.size());
          std::memcpy(expected.data() + old, piece.data(), piece.size());
        }
      } else if (step.what == 'c') {
        buffer.Clear();
        expected.clear();
      } else if (step.what == 'v') {
        buffer.Reserve(step.n);
        EXPECT_GE(buffer.Capacity(), step.n);
      } else {
        tBlockBuffer other;
        other.Append("x", 1);
        buffer.Swap(other);
        ASSERT_EQ(buffer.Size(), 1u);
        ASSERT_EQ(buffer.Data()[0], 'x');
        buffer.Swap(other);
      }
      ASSERT_EQ(buffer.Size(), expected.size());
      ASSERT_EQ(buffer.Empty(), expected.empty());
      ASSERT_GE(buffer.Capacity(), buffer.Size());
      ASSERT_TRUE(expected.empty() || std::memcmp(buffer.Data(), expected.data(), expected.size()) == 0);
    }
  }
}

// A moved buffer hands its bytes over whole and is left empty; memory new
// to a large buffer reads as zeros.
TEST(BlockBuffer, MovesHandTheBytesOverAndNewLargeMemoryIsZero) {
  tBlockBuffer a;
  a.Resize(kBlockBufferLarge + 5);
  for (size_t i = 0; i < a.Size(); ++i) ASSERT_EQ(a.Data()[i], '\0') << i;
  const std::string bytes = Pattern(kBlockBufferLarge + 5);
  std::memcpy(a.Data(), bytes.data(), bytes.size());
  tBlockBuffer b(std::move(a));
  EXPECT_TRUE(a.Empty());
  EXPECT_EQ(a.Capacity(), 0u);
  ASSERT_EQ(b.Size(), bytes.size());
  EXPECT_EQ(std::memcmp(b.Data(), bytes.data(), bytes.size()), 0);
  tBlockBuffer c;
  c.Append("small", 5);
  c = std::move(b);
  ASSERT_EQ(c.Size(), bytes.size());
  EXPECT_EQ(std::memcmp(c.Data(), bytes.data(), bytes.size()), 0);
  EXPECT_TRUE(b.Empty());
}
