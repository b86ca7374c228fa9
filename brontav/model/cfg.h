// The configuration model: descriptions, configuration tree, configuration text and values.
// Portable core of the configuration program; no window code except the value controls.
#pragma once

#include "xutil/xutil.h"
#include "brontav/model/dsclex.h"
