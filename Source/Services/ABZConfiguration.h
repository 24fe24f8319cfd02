// ABZConfiguration: what the application tells the A/B-test manager about
// itself: its handle (a short fixed name) and its product code.
#pragma once

#include "Source/Services/ProductCode.h"

#include <QString>

class ABZConfiguration
{
public:
    virtual ~ABZConfiguration() = default;

    virtual QString inq_application_handle() const = 0;
    virtual ProductCode inq_product_code() = 0;
};
