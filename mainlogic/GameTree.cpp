// The tree's code is inline in the shared records; this unit checks that the header stands alone.
#include "mainlogic/GameTree.h"
