// KYBodyEditCommandIds: the undo-stack ids of the body edit commands. They
// share one number space with the markup commands and the mode change
// (1, 2, 9, 27, 42, 45, 46), so no two command classes on the main stack compare
// equal in QUndoCommand::id(). Commands that never merge may keep -1.
#pragma once

enum KYBodyEditCommandId : int {
    kCommandShapeMoveSkeleton = 6,
    kCommandShapeMoveCurve = 7,
    kCommandShapeConstrainCurve = 8,
    kCommandShapeMoveSlider = 10,
    kCommandShapeResetMaskSliders = 12,
    kCommandPictureMoveSlider = 13,
    kCommandPictureSectionOnOff = 14,
    kCommandFaceMoveSlider = 15,
    kCommandFaceSectionOnOff = 16,
    kCommandToolsWarp = 17,
    kCommandConstraintsSetAutoConstraintThreshold = 20,
    kCommandSkinMarkupApplyBrush = 21,
    kCommandSkinApplyRetextureBrush = 22,
    kCommandSkinMoveSmoothSkinSlider = 23,
    kCommandSkinMoveSelectSkinSlider = 24,
    kCommandToolsApplyBulgeBuster = 25,
    kCommandWarpingModesSectionOnOff = 26,
    kCommandConstraintsSectionOnOff = 28,
    kCommandSkinMoveTuckBellySlider = 29,
    kCommandSkinSectionOnOff = 30,
    kCommandSkinMarkupMoveBellyButton = 34,
    kCommandSkinChooseBellyButtonReplacement = 35,
    kCommandToolsMoveSkeleton = 37,
    kCommandToolsMoveCurve = 38,
    kCommandFaceMoveMarkupPoint = 40,
    kCommandSkinRevertSkinBrushes = 41,
};
