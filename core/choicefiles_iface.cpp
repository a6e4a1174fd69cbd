/*
 * Defines the replacement pointers; all three are null until set.
 */
#include "core/choicefiles_iface.h"

tConfigurationFile* ConfigurationFileAccess = nullptr;
std::unique_ptr<tCompanyFile> (*MakeCompanyFile)() = nullptr;
void (*LoadCFDirectoriesHook)() = nullptr;
