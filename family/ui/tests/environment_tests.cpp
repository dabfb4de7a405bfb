#include "UiTestSupport.h"

// GDI+ and COM for every test of this executable.
static ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new uitest::ProcessEnvironment);
