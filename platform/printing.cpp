/*
 * Lists the CUPS print queues and sends raw documents to them, one per job. A job goes from Start
 * through any number of Write calls to Finish, with jobId_ and documentOpen_ recording how far it
 * got. Cancel undoes whatever those two still show, and the destructor relies on it for a job
 * dropped halfway.
 */
#include "platform/printing.h"

#include <cups/cups.h>

#include <algorithm>
#include <cctype>

namespace platform {

namespace {

bool IsDefaultName(const std::string& name) {
  std::string u = name;
  for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return u.empty() || u == "PRN";
}

}  // namespace

std::vector<PrintDestination> PrintDestinations() {
  cups_dest_t* dests = nullptr;
  const int n = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
  std::vector<PrintDestination> out;
  for (int i = 0; i < n; ++i) {
    if (dests[i].instance) continue;  // instances are options of a queue, not queues
    PrintDestination d;
    d.name = dests[i].name ? dests[i].name : "";
    // A queue without this option gives null, which becomes an empty deviceUri.
    const char* uri = cupsGetOption("device-uri", dests[i].num_options, dests[i].options);
    d.deviceUri = uri ? uri : "";
    d.isDefault = dests[i].is_default != 0;
    out.push_back(d);
  }
  // Needs the same count that cupsGetDests2 returned; the texts were copied into strings, so the
  // result outlives the array.
  cupsFreeDests(n, dests);
  return out;
}

std::string DefaultPrinterName() {
  for (const auto& d : PrintDestinations())
    if (d.isDefault) return d.name;
  return "";
}

RawPrintJob::~RawPrintJob() {
  if (documentOpen_ || jobId_ > 0) Cancel();
}

void RawPrintJob::TakeError() {
  errorCode_ = static_cast<int>(cupsLastError());
  const char* text = cupsLastErrorString();
  errorText_ = text ? text : "";
}

bool RawPrintJob::Start(const std::string& printer, const std::string& title) {
  printer_ = IsDefaultName(printer) ? DefaultPrinterName() : printer;
  if (printer_.empty()) {
    errorCode_ = static_cast<int>(IPP_STATUS_ERROR_NOT_FOUND);
    errorText_ = "No default printer";
    return false;
  }
  jobId_ = cupsCreateJob(CUPS_HTTP_DEFAULT, printer_.c_str(), title.c_str(), 0, nullptr);
  if (jobId_ <= 0) {
    jobId_ = 0;
    TakeError();
    return false;
  }
  if (cupsStartDocument(CUPS_HTTP_DEFAULT, printer_.c_str(), jobId_, title.c_str(), CUPS_FORMAT_RAW, 1) !=
      HTTP_STATUS_CONTINUE) {
    // The error is taken before Cancel, whose own spooler calls would replace it.
    TakeError();
    Cancel();
    return false;
  }
  documentOpen_ = true;
  return true;
}

bool RawPrintJob::Write(const char* data, size_t size) {
  if (!documentOpen_) return false;
  if (size == 0) return true;
  if (cupsWriteRequestData(CUPS_HTTP_DEFAULT, data, size) != HTTP_STATUS_CONTINUE) {
    TakeError();
    Cancel();
    return false;
  }
  return true;
}

bool RawPrintJob::Finish() {
  if (!documentOpen_) return false;
  // Cleared before the call so that Cancel, after a failure, does not finish the document a second
  // time.
  documentOpen_ = false;
  const ipp_status_t status = cupsFinishDocument(CUPS_HTTP_DEFAULT, printer_.c_str());
  // Codes up to this one are the successful ones, including those that carry a remark.
  if (status > IPP_STATUS_OK_EVENTS_COMPLETE) {
    TakeError();
    Cancel();
    return false;
  }
  // Forgetting the job keeps the destructor from cancelling what has just been delivered.
  jobId_ = 0;
  return true;
}

void RawPrintJob::Cancel() {
  if (documentOpen_) {
    // Ends the request so that the connection can be used again.
    cupsFinishDocument(CUPS_HTTP_DEFAULT, printer_.c_str());
    documentOpen_ = false;
  }
  if (jobId_ > 0) cupsCancelJob2(CUPS_HTTP_DEFAULT, printer_.c_str(), jobId_, 0);
  jobId_ = 0;
}

// Sends pieces of up to 65536 bytes: 150000 bytes go as 65536, 65536 and 18928. Empty `bytes`
// still make a job, with no Write between Start and Finish.
bool PrintRawJob(const std::string& printer, const std::string& title, std::string_view bytes, std::string& error) {
  RawPrintJob job;
  bool ok = job.Start(printer, title);
  for (size_t pos = 0; ok && pos < bytes.size(); pos += 65536)
    ok = job.Write(bytes.data() + pos, std::min<size_t>(65536, bytes.size() - pos));
  if (ok) ok = job.Finish();
  if (!ok) error = "error " + std::to_string(job.ErrorCode()) + " " + job.ErrorText();
  return ok;
}

}  // namespace platform
