// Change detection and change application of an in-force policy: the
// checks that compare the extract record with the in-force records field by
// field (each sets its change flags, ChangeMask bits and pending codes) and
// ProcessChanges, which applies what they found. The in-force path calls
// them in a fixed order.
#pragma once

#include "reinsurance/changeapplication.h"
#include "reinsurance/namedatechecks.h"
#include "reinsurance/policyfieldchecks.h"
#include "reinsurance/statuschanges.h"
#include "reinsurance/underwritingchecks.h"
