#include "Source/Application/KYBodyInit.h"

QString KYBodyInit::select_render_method(const KYBodySettings*)
{
    return QStringLiteral("linux");
}
