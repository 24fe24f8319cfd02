#include "Source/Modes/KYBodyModeMarkupView.h"

#include <algorithm>

KYBodyModeMarkupView::KYBodyModeMarkupView(KYBodyMain* main) : KYBodyModeBase(main)
{
    image_type = RIGHT_IMAGE;
    greyscale = false;
}

void KYBodyModeMarkupView::set_timeline(int ms, const QString& target)
{
    // A time line of no length would never run.
    timeline.setDuration(std::max(ms, 1));
    armed = true;
    target_mode = target;
}
