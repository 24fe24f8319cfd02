#include "Beautifier/Engine/BaseB3ModeEditor.h"
