// Modal message boxes of the vision library, for the GUI thread. Without a
// QApplication the text goes to the warning output instead.
#pragma once

#include "HLXVisionLib/Base/VString.h"

// A box with the text and one OK button; returns when it is closed.
void VMessageWindow(const HLXVisionLib::VString& text);
// The same with a printf-style text, read as UTF-8.
void VMessageWindow(const char* format, ...) __attribute__((format(printf, 1, 2)));
// OK and Cancel, Cancel the default: true only for OK.
bool VConfirmationBox(const HLXVisionLib::VString& text);
