// The program's entry: the environment the network runtime expects, the
// internal-error sink, the names that select the settings store, then the
// start-up object's run. Built into the KelvaryBody executable only.
#include "Beautifier/SkinHairFinderThirdParty.h"
#include "Source/Application/KYBodyEnvSetter.h"
#include "Source/Application/KYBodyInit.h"
#include "ZLibrary/Core/ZProgramErrorOutputQMsgBox.h"

#include <QCoreApplication>
#include <QString>

#include <cstdlib>

#ifndef KY_ORGANIZATION_DOMAIN
#define KY_ORGANIZATION_DOMAIN ""
#endif

int main(int argc, char** argv)
{
    if (KYBodyEnvSetter::inq_exit_required(argc, argv))
        return 0;
    setenv("TF_CUDNN_USE_AUTOTUNE", "0", 1);
    ZProgramErrorOutputQMsgBox::install();
    SkinHairFinderThirdParty::install();

    QCoreApplication::setOrganizationName(QStringLiteral("Nimbrel"));
    QCoreApplication::setOrganizationDomain(QStringLiteral(KY_ORGANIZATION_DOMAIN));
    QCoreApplication::setApplicationName(QStringLiteral("KelvaryBody"));
    QCoreApplication::setApplicationVersion(QStringLiteral("3.5.1.0"));

    KYBodyInit init;
    return init.exec(argc, argv);
}
