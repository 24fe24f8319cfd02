#include "Source/Application/KYBodyABZConfiguration.h"

#include "Source/Application/KYBodyProductInfo.h"
#include "Source/Services/LanguageManager.h"

QString KYBodyABZConfiguration::inq_application_handle() const
{
    return QStringLiteral("kelvarybody");
}

ProductCode KYBodyABZConfiguration::inq_product_code()
{
    ProductCode code;
    code.prefix = KYBodyProductInfo::inq_product_code_prefix();
    code.version = QStringLiteral("3.5");
    if (LanguageManager* languages = LanguageManager::instance())
        code.language = languages->inq_language_code();
    return code;
}
