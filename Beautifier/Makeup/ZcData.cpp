#include "Beautifier/Makeup/ZcData.h"
