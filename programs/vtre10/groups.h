// Policy groups, paging state and search of the viewer.
//
// A statement file is a header, per policy an insured record followed by its
// coverage (detail) records, and a trailer. ReadPolicyGroup reads one group
// into the group list: the group's first record, one node per coverage
// record, and one look-ahead node with the record that ended the group (not
// counted). Only the group's first record is decoded (into the codec's
// record objects, where the insured record is the group's own afterwards);
// the others stay as the file holds them until DecodeGroupNode. The file is
// left after the look-ahead record. Every walk over the file ends after at
// most the record count.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class tSOAContainer;

struct tGroupNode {
  std::string Image;           // the record as read (the file's record length, up to 1000 bytes)
  uint32_t CoverageCount = 0;  // head node: coverage records of the group; 0 elsewhere
};

// The group list: Nodes[0] is the head; the list holds CoverageCount + 2
// nodes in use after a group read (1 when the head is no insured record).
struct tGroupList {
  std::vector<tGroupNode> Nodes;
  size_t Used = 0;
  tGroupNode& Head() { return Nodes[0]; }
  uint32_t CoverageCount() const { return Nodes.empty() ? 0 : Nodes[0].CoverageCount; }
};
extern tGroupList GroupList;
// The head node and one spare node.
void InitialiseGroupList();
// The record type (1, 2, 3, 9) of a node's image; 0 for an empty image.
uint8_t NodeRecordType(size_t node);
// The head is marked when the first byte of its image lies in 0x20..0x2F.
bool IsGroupHeadMarked();

// Paging state.
extern bool CoverageShownTX;
extern bool CoverageShownVL;
// Search state.
extern std::string SearchText;  // at most 255 characters
extern bool CriteriaMode;
extern bool LastNameMode;
extern bool SearchMatched;
extern int64_t PoliciesSelected;

// The codec of the open file's kind (transaction or valuation container).
tSOAContainer& OpenCodec();
bool IsValuationFile();
// Tests on the codec's kind of the record last read.
bool IsHeaderRecord();
bool IsInsuredRecord();
bool IsTrailerRecord();  // also for kind 4 (end of file, other record)

void ReadPolicyGroup(int64_t recordNumber);
// Groups read so far (ReadPolicyGroup counts them): tells one group from
// the next.
extern uint64_t GroupReads;
// Decodes a group node's image into the codec's record object of its kind
// (insured or coverage), as reading it would; false for another kind.
bool DecodeGroupNode(size_t node);

// The record where the up-down button's backward step goes: the first of the
// run of insured records before `firstRecord` (the first record of the page
// set), walking back at most the record count.
int64_t StepBackToPreviousPolicy(int64_t firstRecord);

// Shift+Home and Shift+End: from BrowsePosition to the nearest record whose
// first byte is 1 (backwards) or 9 (forwards), or the file's first or last
// record. Text and valuation files go straight to the first or last record.
int64_t StepToFileStart(int64_t from);
int64_t StepToFileEnd(int64_t from);

// What the search shows while it runs and how it lets the window repaint;
// the main window sets them (none: nothing shown).
struct tSearchView {
  std::function<void(const std::string& status)> ShowStatus;
  std::function<void()> ProcessMessages;
  // Shows the group found (BrowsePosition) before the box tells it.
  std::function<void()> ShowFound;
};
extern tSearchView SearchView;

// The search from the record after BrowsePosition, once round the file, by
// policy number or last name (substring, case as stored), or in criteria
// mode by the selection criteria (PolicyMatches). The group that holds
// BrowsePosition is tested last. Leaves BrowsePosition at the first record
// of the group last read (the group found, or the group BrowsePosition was
// in), shows the group found (SearchView) and then reports "<text> FOUND" or
// "<text> NOT FOUND". Without an open file: "Use File Manager to open a
// Database file before searching". Returns whether it matched.
bool Search();
