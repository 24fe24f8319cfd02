// Modal message boxes of the vision library, for the GUI thread. Without a
// QApplication the text goes to the warning output instead.
#pragma once

#include "HLXVisionLib/Base/VString.h"

#include <functional>

class QString;

// A box with the text and one OK button; returns when it is closed.
void VMessageWindow(const HLXVisionLib::VString& text);
// The same with a printf-style text, read as UTF-8.
void VMessageWindow(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A box with a title, the text and one OK button; returns when it is
// closed. With a hook set, the hook gets title and text instead and no box
// is shown.
void VTitledMessageWindow(const HLXVisionLib::VString& title, const HLXVisionLib::VString& text);
// Replaces the titled box, for callers that must not wait for a user (the
// tests); an empty function restores the box.
using VMessageWindowHook = std::function<void(const QString& title, const QString& text)>;
void VSetTitledMessageWindowHook(VMessageWindowHook hook);
// OK and Cancel, Cancel the default: true only for OK.
bool VConfirmationBox(const HLXVisionLib::VString& text);
