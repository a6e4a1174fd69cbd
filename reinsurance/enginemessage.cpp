/*
 * Turns an engine message into a line of the error object, with a trace copy when asked, and
 * raises the policy's error level. Both EngineMessage forms ask Quiet first, then wrap the
 * coverage record in a tNamedRecord and pass it to Write. EngineTrace goes past Quiet and Write,
 * straight to the trace object. The policy in hand supplies the rider and holds the error level
 * that later Quiet tests read.
 */
#include "reinsurance/enginemessage.h"

#include "core/errorobject.h"
#include "core/messages.h"
#include "reinsurance/enginerun.h"

namespace {

// The record a line names, kept for the writers (which take a pointer, null
// for none).
class tNamedRecord {
 public:
  // `always` is what separates RiderSlot from Rider: with no rider in hand, Rider gives the
  // writers null and RiderSlot still gives them a record.
  explicit tNamedRecord(const tRiderRecord* rider, bool always = false)
      : record_(MessageRecordOf(rider)), named_(rider || always) {}
  explicit tNamedRecord(tMessageAbout about) : tNamedRecord(RiderOf(about), about == tMessageAbout::RiderSlot) {}
  // Points into this object, so it is good only while the object lives; the temporaries made below
  // last until the writing call returns.
  const tMessageRecord* Get() const { return named_ ? &record_ : nullptr; }

 private:
  static const tRiderRecord* RiderOf(tMessageAbout about) {
    const tPolicyInHand& policy = InHand();
    switch (about) {
      case tMessageAbout::Policy:
        return nullptr;
      case tMessageAbout::RiderOrBase:
        return policy.Rider ? policy.Rider : policy.BasePolicy;
      case tMessageAbout::Rider:
      case tMessageAbout::RiderSlot:
        break;
    }
    return policy.Rider;
  }

  tMessageRecord record_;
  bool named_;
};

void Write(char kind, uint8_t level, uint16_t number, uint32_t flags, const tNamedRecord& record,
           const std::string& text, uint8_t ways) {
  if (ways & kMessageTraced)
    WriteErrorAndTrace(kind, level, number, flags, text, record.Get());
  else
    ErrorObject.WriteLine(kind, level, number, flags, text, record.Get());
  // Raised after the line is written, so the message that fails a policy still appears: at policy
  // level 0 a counted level-3 line is written, and the next kMessageUntilFailed line is dropped.
  uint8_t& policyLevel = InHand().PolicyErrorLevel;
  if ((ways & kMessageCounted) && kind != 'T' && policyLevel < level) policyLevel = level;
}

// A dropped line does not count either, because Write is not reached.
bool Quiet(uint8_t ways) { return (ways & kMessageUntilFailed) && InHand().PolicyErrorLevel > 2; }

}  // namespace

void EngineMessage(char kind, uint8_t level, uint16_t number, uint32_t flags, tMessageAbout about,
                   const std::string& text, uint8_t ways) {
  if (!Quiet(ways)) Write(kind, level, number, flags, tNamedRecord(about), text, ways);
}

void EngineMessage(char kind, uint8_t level, uint16_t number, uint32_t flags, const tRiderRecord* rider,
                   const std::string& text, uint8_t ways) {
  if (!Quiet(ways)) Write(kind, level, number, flags, tNamedRecord(rider), text, ways);
}

void EngineTrace(uint16_t number, uint32_t flags, tMessageAbout about, const std::string& text) {
  if (TraceObject.IsEnabled) TraceObject.WriteLine('T', 1, number, flags, text, tNamedRecord(about).Get());
}

void EngineTrace(uint16_t number, uint32_t flags, const tRiderRecord* rider, const std::string& text) {
  if (TraceObject.IsEnabled) TraceObject.WriteLine('T', 1, number, flags, text, tNamedRecord(rider).Get());
}
