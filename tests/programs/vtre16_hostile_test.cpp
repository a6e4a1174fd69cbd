// The statement conversion run as a hostile or unlucky user would run it:
// links planted under output names, a data folder that fills, a stop signal
// in the middle of a large file, a FIFO named like an input, and a message
// file and an extract of absurd (sparse) sizes. The real program, unattended,
// on a generated company tree.
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/errorobject.h"
#include "core/globals.h"
#include "support/test_util.h"
#include "vtre16_tree.h"

namespace {

using namespace vttest::names;
using vtre16test::FilesIn;
using vtre16test::SoaFilesIn;

const std::string kDescription = vtre16test::TestFamily("Hostile runs") + vtre16test::kCompany01;

// Names the output writer leaves only while it writes.
std::set<std::string> Leftovers(const std::string& folder) {
  std::set<std::string> names;
  for (const std::string& n : FilesIn(folder))
    if (n[0] == '.' && (n.find(".tmp") != std::string::npos || n.find(".lock") != std::string::npos))
      names.insert(n);
  return names;
}

class tTree : public vtre16test::tCompanyTree {
 public:
  tTree() : tCompanyTree(kDescription) {}
  std::string Outside() const { return dir_.path(); }
  static std::string Staging() { return vtre16test::GeneratedStatements(); }
  static std::string Big() {
    static TempDir big;
    static bool made = false;
    if (!made) {
      made = true;
      RunResult r = vttest::Run(
          {"/usr/bin/env", "python3", SourcePath("tests/programs/vtre16_gen.py"), "big", big.path(), "400000"});
      EXPECT_EQ(r.exitCode, 0) << r.err;
    }
    return big.path();
  }
  void Add(const std::string& from, const std::string& name) {
    fs::copy_file(from, Data() + "/" + name, fs::copy_options::overwrite_existing);
  }
  std::map<std::string, std::string> Env() const {
    return {{"VT_CLOCK", "20240315103000"}, {"DISPLAY", ""},  {"WAYLAND_DISPLAY", ""},
            {"VT_UI_SCRIPT", ""},           {"QT_QPA_PLATFORM", "offscreen"}, {"XDG_RUNTIME_DIR", dir_.path()}};
  }
  std::vector<std::string> Argv(const std::vector<std::string>& params) const {
    std::vector<std::string> argv = {BinPath("vtre16")};
    argv.insert(argv.end(), params.begin(), params.end());
    return argv;
  }
  RunResult Vtre16(const std::vector<std::string>& params) { return vttest::Run(Argv(params), Env(), Root()); }

  // Started in the background, with at most `addressSpace` bytes of memory
  // (0: no limit); standard error goes to a file.
  pid_t Start(const std::vector<std::string>& params, uint64_t addressSpace = 0) {
    const std::vector<std::string> argv = Argv(params);
    const std::string err = dir_ / "stderr.txt";
    pid_t pid = fork();
    if (pid == 0) {
      for (const auto& [k, v] : Env()) {
        if (v.empty()) unsetenv(k.c_str());
        else setenv(k.c_str(), v.c_str(), 1);
      }
      if (chdir(Root().c_str()) != 0) _exit(120);
      int in = open("/dev/null", O_RDONLY);
      int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(in, 0);
      dup2(fd, 1);
      dup2(fd, 2);
      if (addressSpace > 0) {
        rlimit limit{addressSpace, addressSpace};
        setrlimit(RLIMIT_AS, &limit);
      }
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execv(args[0], args.data());
      _exit(121);
    }
    return pid;
  }
  std::string StartedErr() const { return ReadFile(dir_ / "stderr.txt"); }

};

// Waits for the process, at most `seconds`; -1 when it had to be killed.
int WaitFor(pid_t pid, int seconds, int* status) {
  for (int i = 0; i < seconds * 20; ++i) {
    if (waitpid(pid, status, WNOHANG) == pid) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  kill(pid, SIGKILL);
  waitpid(pid, status, 0);
  return -1;
}

}  // namespace

TEST(Vtre16Hostile, LinksNamedLikeOutputsAreRefused) {
  tTree tree;
  const std::string s = tree.Staging();
  for (const char* n : {"n7TXv1.VTX", "n7TXv2.VTX", "n7VLv1.VTX"}) tree.Add(s + "/" + n, n);
  vttest::WriteFile(tree.Outside() + "/outside.txt", "a file outside the tree");
  // n7TXv1.soa -> an input; n7VLv1.soa: a hard link of a file outside the tree.
  ASSERT_EQ(symlink((tree.Data() + "/n7TXv2.VTX").c_str(), (tree.Data() + "/n7TXv1.soa").c_str()), 0);
  ASSERT_EQ(link((tree.Outside() + "/outside.txt").c_str(), (tree.Data() + "/n7VLv1.soa").c_str()), 0);
  const std::string inputTX2 = ReadFile(tree.Data() + "/n7TXv2.VTX");

  RunResult r = tree.Vtre16({"ABC", "01", "TESTCF", "A"});
  EXPECT_NE(r.exitCode, 0);
  EXPECT_NE(r.err.find("n7TXv1.soa is refused: the name is a symbolic link"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("n7VLv1.soa is refused: the file has other (hard) links"), std::string::npos) << r.err;
  // Nothing was written through either link.
  EXPECT_TRUE(ReadFile(tree.Data() + "/n7TXv2.VTX") == inputTX2);
  EXPECT_TRUE(ReadFile(tree.Data() + "/n7TXv2.VTX") == ReadFile(s + "/n7TXv2.VTX"));
  EXPECT_EQ(ReadFile(tree.Outside() + "/outside.txt"), "a file outside the tree");
  EXPECT_TRUE(fs::is_symlink(tree.Data() + "/n7TXv1.soa"));
  for (const char* n : {"n7TXv1.VTX", "n7VLv1.VTX"})
    EXPECT_TRUE(ReadFile(tree.Data() + "/" + n) == ReadFile(s + "/" + n)) << n;
  // The input whose output name was free is converted.
  EXPECT_TRUE(vttest::Exists(tree.Data() + "/n7TXv2.soa"));
  EXPECT_TRUE(Leftovers(tree.Data()).empty());

  // A hard link to an input under the output name: refused as well.
  fs::remove(tree.Data() + "/n7TXv1.soa");
  ASSERT_EQ(link((tree.Data() + "/n7TXv2.VTX").c_str(), (tree.Data() + "/n7TXv1.soa").c_str()), 0);
  r = tree.Vtre16({"ABC", "01", "TESTCF", "T"});
  EXPECT_NE(r.exitCode, 0);
  EXPECT_TRUE(ReadFile(tree.Data() + "/n7TXv2.VTX") == inputTX2);
}

TEST(Vtre16Hostile, AFullDataFolderLeavesNoIncompleteOutput) {
  tTree tree;
  // The company folder moves onto a small file system of its own.
  const std::string aside = tree.Outside() + "/aside";
  fs::rename(tree.Data(), aside);
  fs::create_directory(tree.Data());
  if (mount("tmpfs", tree.Data().c_str(), "tmpfs", 0, "size=8m") != 0)
    GTEST_SKIP() << "no tmpfs can be mounted here; the file layer's own test fills a disk by fault injection";
  for (const auto& e : fs::directory_iterator(aside)) fs::copy(e.path(), tree.Data() + "/" + e.path().filename().string());
  {
    // 12,000 records: 3.3 MB in, about 6 MB out, with 8 MB in all.
    std::string bytes = ReadFile(tree.Big() + "/n7TXbig.VTX");
    const size_t length = 275;
    std::string cut = bytes.substr(0, 12000 * length);
    cut += bytes.substr(bytes.size() - length);  // the trailer
    vttest::WriteFile(tree.Data() + "/n7TXbig.VTX", cut);
  }
  RunResult r = tree.Vtre16({"ABC", "01", "TESTCF", "T"});
  EXPECT_NE(r.exitCode, 0);
  EXPECT_NE(r.err.find("n7TXbig.soa"), std::string::npos) << r.err;
  EXPECT_FALSE(vttest::Exists(tree.Data() + "/n7TXbig.soa"));
  EXPECT_TRUE(Leftovers(tree.Data()).empty()) << *Leftovers(tree.Data()).begin();
  umount(tree.Data().c_str());
}

TEST(Vtre16Hostile, AStopSignalLeavesNoPartialOutput) {
  tTree tree;
  tree.Add(tree.Big() + "/n7TXbig.VTX", "n7TXbig.VTX");
  pid_t pid = tree.Start({"ABC", "01", "TESTCF", "T"});
  ASSERT_GT(pid, 0);
  // Stopped once its output is being written.
  bool writing = false;
  for (int i = 0; i < 600 && !writing; ++i) {
    for (const std::string& n : Leftovers(tree.Data()))
      if (n.find(".tmp") != std::string::npos) writing = true;
    if (!writing) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(writing) << tree.StartedErr();
  kill(pid, SIGTERM);
  int status = 0;
  ASSERT_EQ(WaitFor(pid, 60, &status), 0);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  EXPECT_FALSE(vttest::Exists(tree.Data() + "/n7TXbig.soa"));
  EXPECT_TRUE(Leftovers(tree.Data()).empty());
  EXPECT_TRUE(ReadFile(tree.Data() + "/n7TXbig.VTX") == ReadFile(tree.Big() + "/n7TXbig.VTX"));
}

TEST(Vtre16Hostile, AFifoNamedLikeAnInputIsReportedAndSkipped) {
  tTree tree;
  tree.Add(tree.Staging() + "/n7TXv1.VTX", "n7TXv1.VTX");
  ASSERT_EQ(mkfifo((tree.Data() + "/n7TXv0.VTX").c_str(), 0666), 0);
  pid_t pid = tree.Start({"ABC", "01", "TESTCF", "A"});
  int status = 0;
  ASSERT_EQ(WaitFor(pid, 60, &status), 0) << "the run hung on the FIFO";
  const std::string err = tree.StartedErr();
  EXPECT_NE(err.find("n7TXv0.VTX] (a FIFO, not a regular file)"), std::string::npos) << err;
  EXPECT_TRUE(vttest::Exists(tree.Data() + "/n7TXv1.soa"));
  EXPECT_FALSE(vttest::Exists(tree.Data() + "/n7TXv0.soa"));
}

using vttest::kAddressSanitizer;

TEST(Vtre16Hostile, HugeSparseMessageFileAndExtractAreRefusedWithAMessage) {
  tTree tree;
  const std::string s = tree.Staging();
  tree.Add(s + "/n7TXv0.VTX", "n7TXv0.VTX");
  tree.Add(s + "/extract/EXTRACT.cnf", "EXTRACT.cnf");
  tree.Add(s + "/extract/EKRE01IN.XTR", "EKRE01IN.XTR");
  ASSERT_EQ(truncate((tree.Data() + "/EKRE01IN.XTR").c_str(), int64_t{220} << 30), 0);
  ASSERT_EQ(truncate((tree.Root() + "/ERRORS.VTX").c_str(), int64_t{3} << 30), 0);
  // 4 GB of address space: a table sized from either file would not fit.
  // (AddressSanitizer reserves far more than that for its own tables, so a
  // sanitized build runs without the limit and its allocator reports any huge
  // allocation itself.)
  pid_t pid = tree.Start({"ABC", "01", "TESTCF", "A", "-X"}, kAddressSanitizer ? 0 : uint64_t{4} << 30);
  int status = 0;
  ASSERT_EQ(WaitFor(pid, 120, &status), 0);
  const std::string err = tree.StartedErr();
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << "\n" << err;
  EXPECT_NE(err.find("EKRE01IN.XTR is too big to look up insured names"), std::string::npos) << err;
  EXPECT_TRUE(vttest::Exists(tree.Data() + "/n7TXv0.soa"));
  // The message file itself: refused before anything is sized from it.
  SysDir = tree.Root() + "/";
  ErrorsFile.Forget();
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(ErrorsFile.Open());
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(ErrorsFile.RecordCount(), 0);
  EXPECT_NE(said.find("ERRORS.VTX is damaged or too big (3221225472 bytes; at most 65,536 records)"),
            std::string::npos)
      << said;
}
