// CommandToolsApplyBulgeBuster: the bulge buster's correction of one bulge.
// The pointer's point is mapped back into the unwarped picture and the
// tools mode's bulge estimator picks the nearest bulge within the search
// radius; its warp proportion then and the preview's new one are kept.
// Redo gives the bulge the new proportion, undo the old one; each does
// nothing when no bulge was found or the bulge already has the proportion
// it would set. Reports "BulgeBuster" with the point and the radius.
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "Source/EditModes/KYBodyToolsCommand.h"

class CommandToolsApplyBulgeBuster : public KYBodyToolsCommand
{
public:
    CommandToolsApplyBulgeBuster(KYBodyModeEditTools* mode, const HLXVisionLib::VPoint2D& point,
                                 const HLXVisionLib::VArray& proportion);

    void undo() override;
    void redo() override;
    int id() const override;
    bool mergeWith(const QUndoCommand*) override { return false; }

    int inq_body_model_index() const { return body_model_index; }
    int inq_bulge_index() const { return bulge_index; }
    const HLXVisionLib::VArray& inq_old_proportion() const { return old_proportion; }
    const HLXVisionLib::VArray& inq_new_proportion() const { return new_proportion; }

private:
    // The bulge's proportion becomes value unless it already is.
    void apply(const HLXVisionLib::VArray& value, bool redo);
    // The bulge's proportion in the project, or null.
    HLXVisionLib::VArray* current_proportion() const;

    int body_model_index = -1;
    int bulge_index = -1;
    HLXVisionLib::VArray old_proportion;
    HLXVisionLib::VArray new_proportion;
};
