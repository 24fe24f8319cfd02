// Helpers of the curve tests: a row of values, the value and derivatives of
// a 1-D spline curve at a curve parameter, XML, vision-file and stream round
// trips, and scipy's interpolating splines through the same data.
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Curves/VCubicSplineCurve1D.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"
#include "tests/HLXVisionLib/Arrays/ArrayTestSupport.h"
#include "tests/HLXVisionLib/Arrays/NumpyReference.h"
#include "tests/TestSupport.h"

#include <cmath>
#include <string>
#include <vector>

namespace curvetest {

inline HLXVisionLib::VArray row(const std::vector<double>& v)
{
    HLXVisionLib::VArray a(1, static_cast<unsigned int>(v.size()));
    for (size_t i = 0; i < v.size(); ++i)
        a.inq_data_ptr()[i] = v[i];
    return a;
}

// Value, first and second derivative at u, from the segments themselves.
struct Derivs {
    double value, first, second;
};

inline Derivs derivs(const HLXVisionLib::VCubicSplineCurve1D& c, double u)
{
    const unsigned int m = c.inq_no_segments();
    unsigned int k = static_cast<unsigned int>(std::floor(u));
    double t = u - k;
    if (k >= m) {
        k = m - 1;
        t = 1.0;
    }
    const HLXVisionLib::VCubicSpline1D s = c.inq_spline(k);
    return {((s.a * t + s.b) * t + s.c) * t + s.d, (3 * s.a * t + 2 * s.b) * t + s.c, 6 * s.a * t + 2 * s.b};
}

// scipy's CubicSpline through y at 0, 1, .., n - 1 (natural), or through y
// and y0 again at 0, .., n (periodic); its value, first and second
// derivative at the half steps of the range, three rows.
inline arraytest::NumpyResult scipy_spline(const std::vector<double>& y, bool closed)
{
    const std::string body = R"(
from scipy.interpolate import CubicSpline
y = list(A[0].ravel())
closed = A[1][0, 0] != 0
if closed:
    s = CubicSpline(range(len(y) + 1), y + [y[0]], bc_type='periodic')
    end = len(y)
else:
    s = CubicSpline(range(len(y)), y, bc_type='natural')
    end = len(y) - 1
u = np.arange(0, 2 * end + 1) / 2.0
out(s(u), s(u, 1), s(u, 2))
)";
    HLXVisionLib::VArray flag(1, 1);
    flag.inq_data_ptr()[0] = closed ? 1 : 0;
    return arraytest::numpy_run(body, {row(y), flag});
}

// The object written into a document, saved, loaded and read back.
template <typename T>
bool xml_round_trip(const T& in, T* out, const kytest::ScratchDir& dir)
{
    const std::string path = dir.file("curve.xml");
    {
        HLXVisionLib::VXmlDoc doc;
        if (!doc.set_root(in.write_to_xml(doc)) || !doc.save(path.c_str()))
            return false;
    }
    HLXVisionLib::VXmlDoc doc(path.c_str());
    if (!doc.is_ok())
        return false;
    HLXVisionLib::VXmlNode root = doc.inq_root();
    return out->read_from_xml(root);
}

template <typename T>
bool file_round_trip(const T& in, T* out, const kytest::ScratchDir& dir)
{
    const std::string path = dir.file("curve.bin");
    {
        HLXVisionLib::VFile f(path.c_str(), HLXVisionLib::VFile::WRITE);
        if (!in.write(&f))
            return false;
    }
    HLXVisionLib::VFile f(path.c_str(), HLXVisionLib::VFile::READ);
    return out->read(&f);
}

inline std::string hex_bytes(const std::string& hex)
{
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

}  // namespace curvetest
