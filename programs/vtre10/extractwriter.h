// "Create Extract file": the open statement turned into an extract file, one
// fixed-length record per policy group (two for a joint valuation policy of
// the client system "KWD"), laid out by the EXTRACT layout section of the
// record length the company's SetUp.CNF gives.
//
// The extract is written under a temporary name beside the final one and
// put in its place only when every record is written: a failed run leaves
// the final name as it was. What goes into each record:
//   policy number            PolicyKey          plan code          PL
//   coverage sequence        CodeSO (SO)        coverage index     PolicySequence (PO????_S)
//   second sequence number   InsuredNumber (J)  reinsurance seq.   RxxNxxxQ
//   status                   Status             substandard block  TableRating, flat extras
//   first/second issue age   IssueAge, ActualIssueAge             joint age  RxxOA
//   policy date              POxxxxD            duration           Duration
//   smoker, sex, class       SMxxx_, SEX, CL    residence          ST
//   date of birth            Birthdate          auto/fac code      OriginCode
//   names                    InsuredName (last, first, middle, descriptor as suffix)
//   ceded, second ceded      CededAmount, CExxxAA                   amount at risk  AxxUN
//   cash value               CashValue          further amounts    OxxxxxxxxxxC, OxxxxxxxxxxR
//   UL death benefit option  FourWayCode (DBxOP)                   currency  CU
//   premiums: total PRExxxxxO, total allowance AxxO, standard/substandard/flat extra premium
//     OVxxxxxxxPxxxST/SU/Fxxxx1, the same allowances OVxxxxxxxAxxxST/SU/Fxxxx1, policy fee
//     OVxxxxxxxPxxxP, policy fee allowance OVxxxxxxxAxxxP; dividend OVxxxxxxxD
//   paid-to date PA, original policy date ConversionOrigDate, previous policy ConversionOrigPolicy
//   code fields 1-8 TextPart1-8; statement month LxxxxRxM; file kind ValueKind
//   valuation fields written into the record: net premium RV 6, standard reserve RV 5,
//     interest rate RV 15, valuation method RV 16, reserve table RV 17
#pragma once
#include <cstdint>
#include <functional>
#include <string>

struct tXtrCalculatedType;

// ---- State of the command (kept for the whole run) ---------------------------
extern std::string ExtractFileName;   // from "INPUT EXTRACT"; kept when a run finds none
extern int32_t ExtractRecordLength;   // from the set-up file; 100 when no key gives one
extern int32_t ExtractRecordNumber;   // the statement record reached

// The decimal number a text starts with (leading blanks skipped); 0 when it
// does not start with a digit. Values above 99999999 are held at 99999999.
int32_t ExtractNumberValue(const std::string& text);

// The record length and the file name from the company's SetUp.CNF:
// "EKRE19 EXTRACT" (default "100"), then line by line "INPUT EXTRACT"
// (columns 1-13) gives the name's first word, "RE19 EXTRACT" or "RE10
// EXTRACT" (columns 3-14) the length; a later line wins. A set-up file that
// cannot be opened is reported (message 8002) and the values stay.
void ReadExtractSettings();
// The same over a given set-up file (the tests' entry).
void ReadExtractSettingsFrom(const std::string& setUpFile);

// The menu command. Reads the settings, asks before overwriting, loads the
// layout (message 210 and the end of the program when no section fits),
// writes a record per policy group and reports "Processed <n> SOA records to
// <name>". No file name anywhere: an error box and the end of the program.
// A record length outside 2 to 2000, a refused or failed file: an error box
// naming the file, nothing replaced, and the command ends; the program's
// exit code then becomes non-zero (ExtractExitCode).
void CreateExtractFile();

// 0, or the exit code the program ends with after a failed extract run.
int ExtractExitCode();

// Called with the values of each policy after they are mapped, before they
// are encoded (the tests look at the values the record does not carry:
// status, statement month, file kind).
extern std::function<void(const tXtrCalculatedType&)> ExtractValuesHook;
