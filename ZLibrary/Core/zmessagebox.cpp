#include "ZLibrary/Core/zmessagebox.h"

#include "ZLibrary/Core/ZUString.h"

void zmessagebox(const ZUString& text)
{
    (void)text;  // no user-facing channel yet: the text is dropped
}
