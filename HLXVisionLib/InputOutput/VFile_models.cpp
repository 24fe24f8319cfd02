// The probability-model records of VFile.
#include "HLXVisionLib/InputOutput/VFile.h"

#include "HLXVisionLib/Models/VProbModelGauss.h"

namespace HLXVisionLib {

bool VFile::write(const VProbModelGauss& g)
{
    return write(g.inq_mean()) && write(g.inq_variance());
}

bool VFile::read(VProbModelGauss* g)
{
    double mean = 0.0, variance = 0.0;
    if (!read(&mean) || !read(&variance))
        return false;
    return g->set(mean, variance);
}

}  // namespace HLXVisionLib
