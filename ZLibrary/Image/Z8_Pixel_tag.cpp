#include "ZLibrary/Image/Z8_Pixel_tag.h"
