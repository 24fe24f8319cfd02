// VProbModelBase: the common root of the probability models. It holds no
// data; models are value types copied and kept in vectors by their users,
// and the root only lets them be owned and destroyed through a base pointer.
#pragma once

namespace HLXVisionLib {

class VProbModelBase
{
public:
    VProbModelBase() = default;
    VProbModelBase(const VProbModelBase&) = default;
    VProbModelBase& operator=(const VProbModelBase&) = default;
    virtual ~VProbModelBase() = default;
};

} // namespace HLXVisionLib
