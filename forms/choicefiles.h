// The CF file and the company file as the choice boxes read them: the
// configuration file object CF (files/cfrecord.h) walked in key-node order,
// and a company file object (files/companyfile.h) opened read-only.
#pragma once
#include <memory>

#include "core/choicefiles_iface.h"

// ConfigurationFileAccess when set, else the CF object.
tConfigurationFile& ChoiceConfigurationFile();
// MakeCompanyFile() when set, else a new company file object.
std::unique_ptr<tCompanyFile> NewChoiceCompanyFile();
