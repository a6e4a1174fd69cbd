// The engine's numbered messages and trace lines: every step writes its
// message lines to the error object (core/errorobject.h) through
// EngineMessage, which names the coverage record the line is about and how
// the line counts in the policy in hand, and its detail lines to the trace
// object through EngineTrace.
//
// The record decides the line's key: a coverage record shows the policy key,
// the coverage identification and the record's code; no record shows the
// policy's key text. With flag 1 the message also names the record's key in
// brackets ("[]" for an empty record, nothing without one). Never fails.
#pragma once
#include <cstdint>
#include <string>

struct tRiderRecord;

// The coverage record a message line names.
enum class tMessageAbout : uint8_t {
  Policy,       // none: the line carries the policy's key text
  Rider,        // the rider in hand; none when there is no rider in hand
  RiderOrBase,  // the rider in hand, else the base policy; none without either
  RiderSlot,    // the rider in hand, an empty record when there is none
};

// How a message line is written besides the error file (bits, 0: nothing more).
enum : uint8_t {
  // The same line to the trace object as well (kind "T").
  kMessageTraced = 1,
  // The policy's error level rises to the level (kinds other than "T") even
  // when the line itself is suppressed.
  kMessageCounted = 2,
  // Nothing at all once the policy's error level is above 2 (the policy has
  // already failed).
  kMessageUntilFailed = 4,
};

// Writes message `number` of `kind` ("E", "W", "M", "T") at `level` with
// `flags` (the error object's notes: 1 the record's key, 2 its age range)
// and `text`, about the record `about` names of the policy in hand.
void EngineMessage(char kind, uint8_t level, uint16_t number, uint32_t flags, tMessageAbout about,
                   const std::string& text, uint8_t ways = 0);
// The same about a given coverage record (none when `rider` is null).
void EngineMessage(char kind, uint8_t level, uint16_t number, uint32_t flags, const tRiderRecord* rider,
                   const std::string& text, uint8_t ways = 0);

// A trace line (kind "T", level 1) of message `number` to the trace object
// while it is enabled, about the record `about` names or a given record.
void EngineTrace(uint16_t number, uint32_t flags, tMessageAbout about, const std::string& text);
void EngineTrace(uint16_t number, uint32_t flags, const tRiderRecord* rider, const std::string& text);
