/*
 * Supplies the logistic-regression kind to the one-against-all base. The constructor makes the
 * canonical member at once, so its settings can be read or changed before any members exist.
 * Creating members then copies those settings, and loading from files first builds the members and
 * then fills them in file order.
 */
#include "HLXVisionLib/Learning/VClassifyLogRegOAA.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Learning/VClassifyLogReg.h"

namespace HLXVisionLib {

VClassifyLogRegOAA::VClassifyLogRegOAA()
{
    initialise();
}

VClassifyLogRegOAA::~VClassifyLogRegOAA() = default;

bool VClassifyLogRegOAA::initialise()
{
    if (!canonical)
        canonical = std::make_shared<VClassifyLogReg>();
    return true;
}

bool VClassifyLogRegOAA::create_classifiers(unsigned int n)
{
    make_members<VClassifyLogReg, VClassifyLogRegParam>(n, 2);
    return true;
}

std::shared_ptr<VClassifyBase> VClassifyLogRegOAA::clone() const
{
    return finish_clone(std::make_shared<VClassifyLogRegOAA>());
}

bool VClassifyLogRegOAA::create_load_classifiers(int n, const std::vector<VString>& files)
{
    n_labels = n < 0 ? 0u : static_cast<unsigned int>(n);
    if (n < 0 || files.size() != static_cast<size_t>(n)) {
        VWarn("VClassifyLogRegOAA::load_classifiers -- number of classifiers differs between n_label and size of "
              "file_names\n");
        return false;
    }
    create_classifiers(n_labels);
    bool ok = true;
    // load stands to the left of &&, so a failed file does not keep the later ones from being
    // read.
    for (size_t i = 0; i < files.size(); ++i)
        ok = std::static_pointer_cast<VClassifyLogReg>(members[i])->load(files[i]) && ok;
    return ok;
}

}  // namespace HLXVisionLib
