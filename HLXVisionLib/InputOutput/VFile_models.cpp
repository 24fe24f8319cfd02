// The probability-model records of VFile.
#include "HLXVisionLib/InputOutput/VFile.h"

#include "HLXVisionLib/Models/VProbModelGauss.h"
#include "HLXVisionLib/Models/VProbModelMVarGauss.h"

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

bool VFile::write(const VProbModelMVarGauss& g)
{
    return g.write(*this);
}

bool VFile::read(VProbModelMVarGauss* g)
{
    return g->read(*this);
}

bool VFile::write(const std::vector<VProbModelMVarGauss>& v)
{
    if (!write(static_cast<int>(v.size())))
        return false;
    for (const VProbModelMVarGauss& g : v)
        if (!g.write(*this))
            return false;
    return true;
}

// A count the bytes left cannot hold is refused before anything grows;
// after a record that fails, the rest are appended as empty Gaussians.
bool VFile::read(std::vector<VProbModelMVarGauss>* v)
{
    v->clear();
    int n = 0;
    if (!read(&n) || !inq_count_fits(n, VProbModelMVarGauss::s_min_file_bytes))
        return false;
    v->reserve(static_cast<size_t>(n));
    bool ok = true;
    for (int i = 0; i < n; ++i) {
        v->emplace_back();
        if (ok)
            ok = v->back().read(*this);
    }
    return ok;
}

}  // namespace HLXVisionLib
