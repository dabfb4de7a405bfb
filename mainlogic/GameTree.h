// The main module's game tree: the records are the logic base's, shared with every module that
// fills or walks the tree.
#pragma once

#include "logicbase/interfaces/GameTreeRecords.h"
