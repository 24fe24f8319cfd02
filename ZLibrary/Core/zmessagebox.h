// zmessagebox: hook for a user-facing message. It currently drops the text.
#pragma once

class ZUString;

void zmessagebox(const ZUString& text);
