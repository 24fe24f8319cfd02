#include "ZLibrary/Image/ZPixelMapAttrs.h"
