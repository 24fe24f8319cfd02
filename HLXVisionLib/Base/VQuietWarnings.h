// VQuietWarnings: while an object lives, the warnings (VWarn) issued on its
// thread are counted instead of shown or logged. For a caller that knows a
// step meets a case the callee warns about and handles it itself: building
// a model on a collapsed reference skeleton that is posed before any use,
// say. Printed listings (VPrint) still go out; other threads are not
// affected; objects nest.
//
//   {
//       VQuietWarnings quiet;
//       model.init_curve_sets(nullptr);   // frames of coinciding joints
//   }
#pragma once

namespace HLXVisionLib {

class VQuietWarnings
{
public:
    VQuietWarnings();
    ~VQuietWarnings();
    VQuietWarnings(const VQuietWarnings&) = delete;
    VQuietWarnings& operator=(const VQuietWarnings&) = delete;

    // The warnings held back on this thread since this object was made.
    unsigned long inq_count() const;

    // Whether warnings are held back on this thread; counts one held back.
    static bool hold_back();

private:
    unsigned long start;
};

}  // namespace HLXVisionLib
