/*
 * Supplies the warping tools with constraint types, colours and size limits scaled to the face in
 * the picture. Each size method passes a factor and a fallback to inq_face_width_multiple(), which
 * multiplies the width from inq_face_width() or, when that is 0, returns the fallback. The face is
 * looked up on every call, so the limits follow the session's current project.
 */
#include "Source/ConstrainedWarping/KYBodyConstrainedWarpingInterfaceConfig.h"

#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModelFace.h"
#include "BodySculpting/Model/BodyModels.h"
#include "BodySculpting/Project/BodyModelProject.h"
#include "Source/Application/KYBodyMain.h"
#include "Source/Canvas/KYBodyColorDefs.h"
#include "Source/Session/KYBodySession.h"

#include <cmath>

KYBodyConstrainedWarpingInterfaceConfig::KYBodyConstrainedWarpingInterfaceConfig(KYBodyMain* main, QObject* parent)
    : ConstrainedWarpingInterfaceConfig(parent), main(main)
{
}

QStringList KYBodyConstrainedWarpingInterfaceConfig::inq_constraint_types() const
{
    return {QStringLiteral("Translation")};
}

QStringList KYBodyConstrainedWarpingInterfaceConfig::inq_constraint_names() const
{
    return {QStringLiteral("uniform"), QStringLiteral("uniform stretch"), QStringLiteral("variable stretch")};
}

double KYBodyConstrainedWarpingInterfaceConfig::inq_face_width() const
{
    // Any link from main to the face may be null, and a break ends in 0.0, meaning no known width.
    // Only the first body model is asked.
    const KYBodySession* session = main ? main->inq_session() : nullptr;
    const BodySculpting::BodyModelProject* project = session ? session->inq_project() : nullptr;
    const BodySculpting::BodyModels* models = project ? project->inq_body_models() : nullptr;
    if (!models || models->inq_no_body_models() == 0)
        return 0.0;
    const BodySculpting::BodyModel* model = models->inq_body_model(0u);
    const BodySculpting::BodyModelFace* face = model ? model->inq_face() : nullptr;
    if (!face)
        return 0.0;
    const double width = face->inq_face_rect().width;
    // NaN, infinite, zero and negative widths all become 0.0, so the exact comparison in
    // inq_face_width_multiple() is enough.
    return std::isfinite(width) && width > 0.0 ? width : 0.0;
}

double KYBodyConstrainedWarpingInterfaceConfig::inq_face_width_multiple(double multiple, double fallback) const
{
    const double width = inq_face_width();
    return width == 0.0 ? fallback : multiple * width;
}

double KYBodyConstrainedWarpingInterfaceConfig::inq_brush_multiplier() const
{
    return inq_face_width_multiple(1.0, 100.0);
}

double KYBodyConstrainedWarpingInterfaceConfig::inq_minimum_brush_radius() const
{
    // A face 200 wide gives radii from 10 to 50; with no face they run from 10 to 100.
    return inq_face_width_multiple(0.05, 10.0);
}

double KYBodyConstrainedWarpingInterfaceConfig::inq_maximum_brush_radius() const
{
    return inq_face_width_multiple(0.25, 100.0);
}

double KYBodyConstrainedWarpingInterfaceConfig::inq_minimum_line_width() const
{
    // For a face 200 wide the line width runs from 50 to 150, otherwise from 10 to 100.
    return inq_face_width_multiple(0.25, 10.0);
}

double KYBodyConstrainedWarpingInterfaceConfig::inq_maximum_line_width() const
{
    return inq_face_width_multiple(0.75, 100.0);
}

QColor KYBodyConstrainedWarpingInterfaceConfig::inq_mouse_text_background_color() const
{
    return KYBodyColorDefs().inq_background_color();
}

QColor KYBodyConstrainedWarpingInterfaceConfig::inq_mouse_text_foreground_color() const
{
    return QColor(Qt::white);
}
