// The routines the extract driver calls that belong to later engine units:
// policy assembly from the in-force records, the new-business and in-force
// paths, renewals, trailer reversal, the recapture trailer, the calculated
// fields and the marks of used trailer and specified-reinsurance records.
// The driver reaches them only through the installed tPolicyPaths. The
// base class is the engine as far as it is built: the policy assembly
// (GetPORecords, ReadRIRERecords, SetPORatingsFromRI and
// CheckCalculatedFields, reinsurance/assembly.h) runs; each other routine
// ends the run with tEngineMissingRoutine naming it, never a silent no-op. Tests install
// a recording implementation; the program installs the real one. The paths
// work on the run and the steps' state they were installed for.
#pragma once
#include <cstdint>
#include <memory>

struct tEngineRun;
struct tEngineSteps;
struct tRiderRecord;
struct tPORecord;
struct tRunInputs;

class tPolicyPaths {
 public:
  virtual ~tPolicyPaths() = default;
  // The run and the steps' state the paths work on (InstallPolicyPaths
  // binds them).
  void Bind(tEngineRun& run, tEngineSteps& steps) {
    run_ = &run;
    steps_ = &steps;
  }
  tEngineRun& BoundRun() const { return *run_; }
  tEngineSteps& BoundSteps() const { return *steps_; }
  // Reads the policy's PO records; sets PolicyState.NotInforce.
  virtual void GetPORecords();
  // Reads the coverages and cessions and builds the coverage list.
  virtual void ReadRIRERecords(bool renewal);
  virtual void ProcessNewBusiness();
  virtual void ProcessInforcePolicy();
  virtual void CheckCalculatedFields(uint8_t write);
  virtual void CheckRenewal(uint8_t flag);
  virtual void WriteRecaptureTrailer();
  virtual void ProcessTrailerReversal();
  // The PO working record's ratings from its first coverage.
  virtual void SetPORatingsFromRI();
  // The extract's decoded values rebuilt from the in-force working records.
  virtual void XtrFromInforce();
  // Marks the used trailer and specified-reinsurance records of a finished
  // policy's coverage.
  virtual void MarkUsedRecords(tRiderRecord* coverage, bool transactionWritten);
  // The PO node's last-processed month and year (of the processing date).
  virtual void StampLastProcessed(tPORecord& node, int32_t month, int32_t year);
  // Frees the participation and original-cession lists of the policy.
  virtual void ReleaseLists();

 private:
  tEngineRun* run_ = nullptr;
  tEngineSteps* steps_ = nullptr;
};

// The run's installed paths (a tEngine starts with the base class), with
// the assembly's hooks connected to their run.
tPolicyPaths& PolicyPaths(tRunInputs& inputs);
// Installs `paths` (nullptr: the base class again) for `run` and its steps'
// state `steps`, bound to them.
void InstallPolicyPaths(tEngineRun& run, tEngineSteps& steps, std::unique_ptr<tPolicyPaths> paths);
