// Reader targets of the record files: the SOA transaction file in both
// encodings (and the SOA front end that tells the kinds apart), and the
// extract file with its layout file.
#pragma once
#include <cstring>
#include <string>

#include "fuzz/fuzz_support.h"
#include "records/extract.h"
#include "records/soafile.h"
#include "records/soaframework.h"
#include "records/soatx.h"
#include "records/soatxdump.h"
#include "records/soavl.h"
#include "records/soavldump.h"

namespace vtfuzz {

namespace detail {

// Reads a transaction file record by record through its own container and
// describes every record read.
inline void ReadTXFile(const std::string& name, int64_t cap) {
  tN7SOATXClass soa;
  RunGuarded([&] {
    soa.OpenTXFiles(false, true, 0, name);
    if (!soa.File) return;
    (void)soa.File->RecordCount();
    soa.ResetFile();
    for (int64_t n = 0; n < cap && soa.File && !soa.File->EndOfFile; ++n) {
      switch (soa.ReadNextRecord()) {
        case tSOARecordKind::Header: (void)DescribeT1(soa.T1->Data); break;
        case tSOARecordKind::Insured: (void)DescribeT2(soa.T2->Data); break;
        case tSOARecordKind::Detail: (void)DescribeT3(soa.T3->Data); break;
        case tSOARecordKind::Trailer: (void)DescribeT9(soa.T9->Data); break;
        default: break;
      }
    }
  }, [&] { soa.CloseFile(); });
}

// The front end: the kind by the first byte, then reads and seeks.
inline void ReadThroughFrontEnd(const std::string& name, int64_t cap) {
  RunGuarded([&] {
    SOA.Clear();
    if (!SOA.OpenFile(false, name)) return;
    const int64_t count = SOA.RecordCount();
    for (int64_t n = 0; n < cap && !SOA.AtEnd(); ++n) (void)SOA.ReadNext();
    for (int64_t r : {int64_t{0}, count - 1, count / 2, count, int64_t{-1}}) {
      (void)SOA.SeekAndRead(r);
      (void)SOA.CurrentRecord();
    }
  }, [] {
    SOA.CloseFile();
    SOA.Clear();
  });
}

}  // namespace detail

// The same bytes as a binary (".VTX") and as a text (".SOA") transaction
// file, then through the front end.
inline int FuzzSOATX(const uint8_t* data, size_t size) {
  Prepare();
  SOAOptions = tSOAOptions{};
  SOAOptions.DataPath = "./";
  SOAOptions.TransactionFileVersion = size % 3;
  SOALogWriter = [](const std::string&) {};
  WriteInput("FUZZ.VTX", data, size);
  WriteInput("FUZZ.SOA", data, size);
  detail::ReadTXFile("FUZZ.VTX", 64);
  detail::ReadTXFile("FUZZ.SOA", 64);
  detail::ReadThroughFrontEnd("FUZZ.VTX", 64);
  return 0;
}

// The extract file and its layout file, as one input: the layout text
// ("EXTRACT.cnf"), a line "#XTR#", then the extract's bytes. Without the
// line the whole input is the extract and the layout file is left out.
inline constexpr const char* kExtractSeparator = "\n#XTR#\n";

inline int FuzzExtract(const uint8_t* data, size_t size) {
  Prepare();
  SystemCode = "VT";
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t cut = input.find(kExtractSeparator);
  if (cut == std::string::npos) {
    RemoveFile("EXTRACT.cnf");
    WriteInput("FUZZ.XTR", input);
  } else {
    WriteInput("EXTRACT.cnf", input.substr(0, cut + 1));
    WriteInput("FUZZ.XTR", input.substr(cut + std::strlen(kExtractSeparator)));
  }
  tXtrClass xtr;
  RunGuarded([&] {
    if (!xtr.OpenFile(Folder() + "FUZZ.XTR", false, false)) return;
    for (int32_t n = 0; n < xtr.RecordCount && n < 24; ++n) {
      xtr.SeekRecord(n);
      if (!xtr.ReadRecord()) break;
      (void)xtr.IsHeaderOrTrailer();
      xtr.EncodeValues();
    }
    xtr.SeekRecord(xtr.RecordCount);
    (void)xtr.ReadRecord();
    xtr.SeekRecord(-1);
    (void)xtr.ReadRecord();
    xtr.CountRecords();
  }, [&] { xtr.CloseFile(); });
  return 0;
}

namespace detail {

inline void ReadVLFile(const std::string& name, int64_t cap) {
  tN7SOAVLClass soa;
  RunGuarded([&] {
    soa.OpenVLFiles(false, true, 0, name);
    if (!soa.File) return;
    (void)soa.File->RecordCount();
    (void)soa.ResetFile();
    for (int64_t n = 0; n < cap && soa.File && !soa.File->EndOfFile; ++n) {
      switch (soa.ReadNextRecord()) {
        case tSOARecordKind::Header: (void)DescribeV1(soa.V1->Data); break;
        case tSOARecordKind::Insured: (void)DescribeV2(soa.V2->Data); break;
        case tSOARecordKind::Detail: (void)DescribeV3(soa.V3->Data); break;
        case tSOARecordKind::Trailer: (void)DescribeV9(soa.V9->Data); break;
        default: break;
      }
    }
  }, [&] { soa.CloseFile(); });
}

}  // namespace detail

// The same bytes as a binary (".VTX") and as a text (".SOA") valuation
// file, then through the front end.
inline int FuzzSOAVL(const uint8_t* data, size_t size) {
  Prepare();
  SOAOptions = tSOAOptions{};
  SOAOptions.DataPath = "./";
  SOAOptions.LineEnds = size % 2 == 0;
  SOAOptions.ValuationFileVersion = size % 4;
  SOALogWriter = [](const std::string&) {};
  WriteInput("FUZZ.VTX", data, size);
  WriteInput("FUZZ.SOA", data, size);
  detail::ReadVLFile("FUZZ.VTX", 64);
  detail::ReadVLFile("FUZZ.SOA", 64);
  detail::ReadThroughFrontEnd("FUZZ.SOA", 64);
  return 0;
}

inline const tTarget kRecordsTargets[] = {
    {"soatx", FuzzSOATX},
    {"extract", FuzzExtract},
    {"soavl", FuzzSOAVL},
};

}  // namespace vtfuzz
