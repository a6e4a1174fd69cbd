// Raw printing through the spooler (CUPS): the destinations it offers and
// raw jobs that deliver a file's bytes unchanged. Printer names reach the
// spooler only as arguments of its calls, never through a command line.
// "PRN" (any case) and an empty name mean the default destination.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct PrintDestination {
  std::string name;
  std::string deviceUri;  // empty when the spooler does not say
  bool isDefault = false;
  // "name on device", the form of a printer list entry.
  std::string Entry() const { return deviceUri.empty() ? name : name + " on " + deviceUri; }
};

// The destinations in the spooler's order; empty when there are none or
// the spooler cannot be reached.
std::vector<PrintDestination> PrintDestinations();
// The default destination's name; empty when there is none.
std::string DefaultPrinterName();

// One raw job. Every step says whether it worked; after a failure
// ErrorCode and ErrorText hold the spooler's last error, and a started job
// is cancelled (Cancel), never left half delivered.
class RawPrintJob {
 public:
  RawPrintJob() = default;
  ~RawPrintJob();  // cancels a job that was not finished
  RawPrintJob(const RawPrintJob&) = delete;
  RawPrintJob& operator=(const RawPrintJob&) = delete;

  // Creates the job `title` on `printer` and starts its one document.
  bool Start(const std::string& printer, const std::string& title);
  bool Write(const char* data, size_t size);
  // Ends the document; true when the spooler took it.
  bool Finish();
  void Cancel();
  bool Started() const { return jobId_ > 0; }
  int ErrorCode() const { return errorCode_; }
  const std::string& ErrorText() const { return errorText_; }
  const std::string& Printer() const { return printer_; }

 private:
  void TakeError();
  std::string printer_;
  int jobId_ = 0;
  bool documentOpen_ = false;
  int errorCode_ = 0;
  std::string errorText_;
};

// A whole job of `bytes`; false with `error` ("error " and the code, then
// the spooler's text) when it failed.
bool PrintRawJob(const std::string& printer, const std::string& title, std::string_view bytes, std::string& error);

}  // namespace platform
