#include "Beautifier/FaceEditor/KYSimpleFaceFinder.h"

#include "Beautifier/FaceEditor/AutoMarkupDlgBase.h"

KYSimpleFaceFinder::KYSimpleFaceFinder(KYSimpleFaceEditor* editor) : face_editor(editor) {}

bool KYSimpleFaceFinder::find_features(AutoMarkupDlgBase& reporter, const HLXFaceLib::VFaceResult&, bool)
{
    (void)face_editor;
    reporter.report_error(QStringLiteral("No facial landmark model is available"));
    return false;
}
