#include "sheettest.h"
