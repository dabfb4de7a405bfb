#include "platform/imageole/PictureFile.h"
#include <gtest/gtest.h>
