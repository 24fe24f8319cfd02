#include "HLXVisionLib/Models/VShapeBase.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Models/VConfidenceMapBase.h"
#include "HLXVisionLib/Models/VShapeFactor.h"
#include "HLXVisionLib/Models/VShapeFactorClosest.h"
#include "HLXVisionLib/Models/VShapeNone.h"

#include <algorithm>

namespace HLXVisionLib {

VShapeBase::VShapeBase() = default;

VShapeBase::~VShapeBase() = default;

std::vector<VString> VShapeBase::inq_object_types()
{
    return {VString("VShapeNone"),
            VString("VShapeIndependent"),
            VString("VShapeFactor"),
            VString("VShapePPCA"),
            VString("VShapeFactorClosest"),
            VString("VShapeChain"),
            VString("VShapeTriangulate"),
            VString("VShapeClusteredIndependent"),
            VString("VShapeClusteredFactor"),
            VString("VShapeClusteredPPCA"),
            VString("VShapeClusteredFactorClosest"),
            VString("VShapeClusteredChain"),
            VString("VShapeClusteredTriangulate")};
}

std::shared_ptr<VShapeBase> VShapeBase::new_instance(const VString& type)
{
    if (!type.inq_in_string_vector(inq_object_types())) {
        VWarn("VShapeBase:: new instance -- proposed type is not valid\n");
        return nullptr;
    }
    const VString lower = type.inq_lower_case();
    if (lower == "vshapenone")
        return std::make_shared<VShapeNone>();
    if (lower == "vshapefactor")
        return std::make_shared<VShapeFactor>();
    if (lower == "vshapefactorclosest")
        return std::make_shared<VShapeFactorClosest>();
    VWarn(VString("VShapeBase:: new instance -- the kind ") + type + VString(" is not available\n"));
    return nullptr;
}

VPoint2DVec VShapeBase::fit(const VPoint2DVec&, std::vector<VConfidenceMapBase*> maps)
{
    return fit(std::vector<VConfidenceMapBase*>(maps));
}

void VShapeBase::copy_config(VShapeBase*) {}

bool VShapeBase::train(const std::vector<VPoint2DVec>& shapes)
{
    if (shapes.empty())
        return false;
    const unsigned int N = shapes[0].inq_no_points();
    for (const VPoint2DVec& s : shapes)
        if (s.inq_no_points() != N) {
            VWarn("VShapeBase::train -- all data vectors must be the same size\n");
            return false;
        }
    const unsigned int M = static_cast<unsigned int>(shapes.size());
    VArray data(2 * N, M);
    for (unsigned int m = 0; m < M; ++m)
        for (unsigned int k = 0; k < N; ++k) {
            data.inq_data_ptr()[static_cast<size_t>(2 * k) * M + m] = shapes[m][k].x;
            data.inq_data_ptr()[static_cast<size_t>(2 * k + 1) * M + m] = shapes[m][k].y;
        }
    return train(data);
}

bool VShapeBase::train(const std::vector<VArray>& shapes)
{
    if (shapes.empty())
        return false;
    const unsigned int N = shapes[0].inq_no_cols();
    for (const VArray& s : shapes)
        if (s.inq_no_dims() > 2 || s.inq_no_rows() != 2 || s.inq_no_cols() != N) {
            VWarn("VShapeBase::train -- data must all be the same size and of format 2xN\n");
            return false;
        }
    const unsigned int M = static_cast<unsigned int>(shapes.size());
    VArray data(2 * N, M);
    for (unsigned int m = 0; m < M; ++m)
        for (unsigned int k = 0; k < N; ++k) {
            data.inq_data_ptr()[static_cast<size_t>(2 * k) * M + m] = shapes[m].inq_data_ptr()[k];
            data.inq_data_ptr()[static_cast<size_t>(2 * k + 1) * M + m] = shapes[m].inq_data_ptr()[N + k];
        }
    return train(data);
}

std::vector<double> VShapeBase::inq_confidences(std::vector<VConfidenceMapBase*> maps, VPoint2DVec& points)
{
    std::vector<double> out;
    const size_t n = std::min<size_t>(maps.size(), points.inq_no_points());
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        if (maps[i] == nullptr) {
            VWarn("VShapeBase::inq_confidences -- a confidence map is missing\n");
            out.push_back(0.0);
            continue;
        }
        out.push_back(maps[i]->inq_confidence(points[static_cast<unsigned int>(i)]));
    }
    return out;
}

VPoint2DVec VShapeBase::fit(std::vector<VConfidenceMapBase*> maps, std::vector<double>* confidences)
{
    VPoint2DVec result = fit(std::vector<VConfidenceMapBase*>(maps));
    if (confidences != nullptr)
        *confidences = inq_confidences(maps, result);
    return result;
}

VPoint2DVec VShapeBase::fit(const VPoint2DVec& initial, std::vector<VConfidenceMapBase*> maps,
                            std::vector<double>* confidences)
{
    VPoint2DVec result = fit(initial, std::vector<VConfidenceMapBase*>(maps));
    if (confidences != nullptr)
        *confidences = inq_confidences(maps, result);
    return result;
}

}  // namespace HLXVisionLib
