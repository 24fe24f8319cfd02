// VImageClipType: the output frame of a geometric image operation: 0 keeps
// the source frame, 1 the axis-aligned box around the transformed frame,
// 2 the largest axis-aligned box inside it.
#pragma once

namespace HLXVisionLib {

enum VImageClipType { V_CLIP_NONE = 0, V_CLIP_EXTERNAL = 1, V_CLIP_INTERNAL = 2 };

}  // namespace HLXVisionLib
