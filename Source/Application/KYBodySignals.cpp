/*
 * Supplies the female flag for the two signals that depend on it, looking the face up through the
 * controller and its session at each call, so a changed session or face is picked up.
 */
#include "Source/Application/KYBodySignals.h"

#include "BodySculpting/Model/BodyModelFace.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "Source/Application/KYBodyMain.h"
#include "Source/Session/KYBodySession.h"

KYBodySignals::KYBodySignals(KYBodyMain* main) : QObject(nullptr), main(main)
{
}

BodySculpting::BodyModelFace* KYBodySignals::current_face() const
{
    if (main == nullptr || main->inq_session() == nullptr)
        return nullptr;
    // This may be null even with a session, so both callers test the result before they use it.
    return main->inq_session()->inq_current_face();
}

void KYBodySignals::set_help_panel(HLXVisionLib::VString help_panel_name)
{
    const BodySculpting::BodyModelFace* face = current_face();
    emit setHelpPanel(help_panel_name.to_q_string(), face == nullptr || face->inq_female(), true);
}

void KYBodySignals::set_shape_mode_gender()
{
    const BodySculpting::BodyModelFace* face = current_face();
    if (face == nullptr)
    {
        VWarn("KYBodySignals::set_shape_mode_gender -- no body model, no gender to show\n");
        return;
    }
    emit setShapeModeGender(face->inq_female());
}
