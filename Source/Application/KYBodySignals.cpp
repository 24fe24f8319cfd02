#include "Source/Application/KYBodySignals.h"

KYBodySignals::KYBodySignals(KYBodyMain* main) : QObject(nullptr), main(main)
{
}
