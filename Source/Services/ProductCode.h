// ProductCode: what the A/B-test upload says about the installation: the
// product code prefix, the version text and the interface language code.
#pragma once

#include <QString>

struct ProductCode
{
    QString prefix;
    QString version;
    QString language;
};
