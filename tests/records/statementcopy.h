// The statement tests' copy of a file through the record objects: every
// record of the open input read in turn and written to the new output with
// its decoded fields whole, as the conversion program copies them.
#pragma once
#include <cstdint>
#include <optional>

#include "records/soatx.h"
#include "records/soavl.h"

namespace statementcopy {

// Transaction file; `headerVersion`, when given, replaces the format version
// the header takes from the input.
inline void CopyTxRecords(tN7SOATXClass& input, tN7SOATXClass& output,
                          std::optional<uint16_t> headerVersion = std::nullopt) {
  input.ResetFile();
  while (!input.File->EndOfFile) {
    switch (input.ReadNextRecord()) {
      case tSOARecordKind::Header:
        output.T1->Data = input.T1->Data;
        if (headerVersion) output.T1->Data.FormatVersion = *headerVersion;
        output.WriteT1();
        break;
      case tSOARecordKind::Insured:
        output.T2->Data = input.T2->Data;
        output.WriteT2();
        break;
      case tSOARecordKind::Detail:
        output.T3->Data = input.T3->Data;
        output.WriteT3();
        break;
      case tSOARecordKind::Trailer:
        output.T9->Data = input.T9->Data;
        output.WriteT9();
        break;
      default:
        break;
    }
  }
  output.CloseFile();
  input.CloseFile();
}

// Valuation file; the output's header keeps its own format version.
inline void CopyVlRecords(tN7SOAVLClass& input, tN7SOAVLClass& output) {
  input.ResetFile();
  while (!input.File->EndOfFile) {
    switch (input.ReadNextRecord()) {
      case tSOARecordKind::Header:
        input.V1->Data.FormatVersion = output.V1->Data.FormatVersion;
        output.V1->Data = input.V1->Data;
        output.WriteV1();
        break;
      case tSOARecordKind::Insured:
        output.V2->Data = input.V2->Data;
        output.WriteV2Record();
        break;
      case tSOARecordKind::Detail:
        output.V3->Data = input.V3->Data;
        output.WriteV3();
        break;
      case tSOARecordKind::Trailer:
        output.V9->Data = input.V9->Data;
        output.DiskTrailer();
        break;
      default:
        break;
    }
  }
  output.CloseFile();
  input.CloseFile();
}

}  // namespace statementcopy
