// KYBodyABZConfiguration: the program's A/B-test configuration: the handle
// "kelvarybody" and a product code of the product code prefix, the version
// "3.5" and the current interface language.
#pragma once

#include "Source/Services/ABZConfiguration.h"

class KYBodyABZConfiguration : public ABZConfiguration
{
public:
    QString inq_application_handle() const override;
    ProductCode inq_product_code() override;
};
