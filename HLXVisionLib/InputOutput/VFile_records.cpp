// The records and counted containers of the vision file, and the zlib image
// block.
#include "HLXVisionLib/InputOutput/VFile.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Arrays/VArrayInt.h"
#include "HLXVisionLib/Base/VStringVector.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Geometry/VContour.h"
#include "HLXVisionLib/Geometry/VContourVec.h"
#include "HLXVisionLib/Geometry/VEllipse.h"
#include "HLXVisionLib/Geometry/VLineSegment2D.h"
#include "HLXVisionLib/Geometry/VLineSegment2DVec.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/Graphs/VPartition.h"
#include "HLXVisionLib/Graphs/VPriority.h"
#include "HLXVisionLib/Image/VCharCompressedArray.h"
#include "HLXVisionLib/Image/VImage.h"
#include "HLXVisionLib/Models/VProbModelCat.h"
#include "HLXVisionLib/Models/VProbModelMVarGaussSMW.h"
#include "ZLibrary/Core/ZLibCompress.h"

#include <algorithm>
#include <vector>

namespace HLXVisionLib {

namespace {

// The smallest stored size of each element kind, for the count check.
const long long kPointBytes = 20;
const long long kRectBytes = 40;
const long long kCountBytes = 4;
const long long kArrayBytes = 8;
const long long kImageBytes = 16;

bool count_fits(VFile* f, int n, long long min_size)
{
    return f->inq_count_fits(n, min_size);
}

template <typename C, typename F>
bool write_all(VFile* f, const C& c, F write_one)
{
    if (!f->write(static_cast<int>(c.size())))
        return false;
    for (const auto& e : c)
        if (!write_one(e))
            return false;
    return true;
}

// Reads a count and that many elements, appended to out; the elements after
// a failed one are appended as defaults.
template <typename C, typename F>
bool read_all(VFile* f, C* out, long long min_size, F read_one)
{
    int n = 0;
    if (!f->read(&n) || !count_fits(f, n, min_size))
        return false;
    bool ok = true;
    for (int i = 0; i < n; ++i) {
        typename C::value_type e{};
        if (ok)
            ok = read_one(&e);
        out->push_back(e);
    }
    return ok;
}

template <typename V, typename F>
bool write_map(VFile* f, const std::map<VString, V>& m, F write_value)
{
    if (!f->write(static_cast<int>(m.size())))
        return false;
    for (const auto& kv : m)
        if (!f->write(kv.first) || !write_value(kv.second))
            return false;
    return true;
}

template <typename V, typename F>
bool read_map(VFile* f, std::map<VString, V>* m, long long min_value, F read_value)
{
    int n = 0;
    if (!f->read(&n) || !count_fits(f, n, kCountBytes + min_value))
        return false;
    bool ok = true;
    for (int i = 0; i < n; ++i) {
        VString key;
        V value{};
        if (ok)
            ok = f->read(&key) && read_value(&value);
        m->insert(std::make_pair(key, value));
    }
    return ok;
}

}  // namespace

bool VFile::inq_count_fits(int n, long long min_size)
{
    if (n < 0 || static_cast<long long>(n) > inq_nbytes_left() / min_size) {
        VWarn("VFile::read -- the stored count is larger than the file can hold\n");
        return false;
    }
    return true;
}

bool VFile::write(const VPoint2D& p)
{
    return write(p.x) && write(p.y) && write(p.inq_is_set());
}

bool VFile::read(VPoint2D* p)
{
    double x = 0, y = 0;
    bool set = false;
    if (!read(&x) || !read(&y) || !read(&set))
        return false;
    *p = VPoint2D(x, y, set);
    return true;
}

bool VFile::write(const VRect& r)
{
    return r.write(this);
}

bool VFile::read(VRect* r)
{
    return r->read(this);
}

bool VFile::write(const std::vector<double>& v)
{
    return write_all(this, v, [this](double d) { return write(d); });
}

bool VFile::read(std::vector<double>* v)
{
    v->clear();
    return read_all(this, v, 8, [this](double* d) { return read(d); });
}

bool VFile::write(const std::list<double>& v)
{
    return write_all(this, v, [this](double d) { return write(d); });
}

bool VFile::read(std::list<double>* v)
{
    v->clear();
    return read_all(this, v, 8, [this](double* d) { return read(d); });
}

bool VFile::write(const std::vector<int>& v)
{
    return write_all(this, v, [this](int d) { return write(d); });
}

bool VFile::read(std::vector<int>* v)
{
    v->clear();
    return read_all(this, v, 4, [this](int* d) { return read(d); });
}

bool VFile::write(const std::vector<unsigned int>& v)
{
    return write_all(this, v, [this](unsigned int d) { return write(d); });
}

bool VFile::read(std::vector<unsigned int>* v)
{
    v->clear();
    return read_all(this, v, 4, [this](unsigned int* d) { return read(d); });
}

bool VFile::write(const std::vector<VString>& v)
{
    return write_all(this, v, [this](const VString& s) { return write(s); });
}

bool VFile::read(std::vector<VString>* v)
{
    v->clear();
    return read_all(this, v, 4, [this](VString* s) { return read(s); });
}

bool VFile::write(const VStringVector& v)
{
    std::vector<VString> strings;
    for (unsigned int i = 0; i < v.inq_no_strings(); ++i)
        strings.push_back(v[i]);
    return write(strings);
}

bool VFile::read(VStringVector* v)
{
    std::vector<VString> strings;
    const bool ok = read(&strings);
    v->set(strings);
    return ok;
}

bool VFile::write(const std::vector<VRect>& v)
{
    return write_all(this, v, [this](const VRect& r) { return write(r); });
}

bool VFile::read(std::vector<VRect>* v)
{
    v->clear();
    return read_all(this, v, kRectBytes, [this](VRect* r) { return read(r); });
}

bool VFile::write(const std::vector<VPoint2D>& v)
{
    return write_all(this, v, [this](const VPoint2D& p) { return write(p); });
}

bool VFile::read(std::vector<VPoint2D>* v)
{
    v->clear();
    return read_all(this, v, kPointBytes, [this](VPoint2D* p) { return read(p); });
}

bool VFile::write(const std::vector<std::vector<VPoint2D>>& v)
{
    return write_all(this, v, [this](const std::vector<VPoint2D>& p) { return write(p); });
}

bool VFile::read(std::vector<std::vector<VPoint2D>>* v)
{
    v->clear();
    return read_all(this, v, kCountBytes, [this](std::vector<VPoint2D>* p) { return read(p); });
}

bool VFile::write(const VPoint2DVec& v)
{
    return v.write(this);
}

bool VFile::read(VPoint2DVec* v)
{
    return v->read(this);
}

bool VFile::write(const VContour& c)
{
    return c.write(this);
}

bool VFile::read(VContour* c)
{
    return c->read(this);
}

bool VFile::write(const VContourVec& c)
{
    return c.write(this);
}

bool VFile::read(VContourVec* c)
{
    return c->read(this);
}

bool VFile::write(const VEllipse& e)
{
    return e.write(this);
}

bool VFile::read(VEllipse* e)
{
    return e->read(this);
}

bool VFile::write(const std::vector<VPoint2DVec>& v)
{
    return write_all(this, v, [this](const VPoint2DVec& p) { return p.write(this); });
}

bool VFile::read(std::vector<VPoint2DVec>* v)
{
    return read_all(this, v, kCountBytes, [this](VPoint2DVec* p) { return p->read(this); });
}

bool VFile::write(const VPartition& p)
{
    return p.write(*this);
}

bool VFile::read(VPartition* p)
{
    return p->read(*this);
}

bool VFile::write(const VPriority& p)
{
    return p.write(this);
}

bool VFile::read(VPriority* p)
{
    return p->read(this);
}

bool VFile::write(const std::vector<VPriority>& v)
{
    return write_all(this, v, [this](const VPriority& p) { return p.write(this); });
}

bool VFile::read(std::vector<VPriority>* v)
{
    v->clear();
    return read_all(this, v, kCountBytes, [this](VPriority* p) { return p->read(this); });
}

bool VFile::write(const std::vector<VContourVec>& v)
{
    return write_all(this, v, [this](const VContourVec& c) { return c.write(this); });
}

bool VFile::read(std::vector<VContourVec>* v)
{
    return read_all(this, v, kCountBytes, [this](VContourVec* c) { return c->read(this); });
}

bool VFile::write(const VLineSegment2D& s)
{
    return write(s.point_1) && write(s.point_2);
}

bool VFile::read(VLineSegment2D* s)
{
    VPoint2D a(0, 0, false), b(0, 0, false);
    const bool ok = read(&a) && read(&b);
    s->set(a, b);
    return ok;
}

bool VFile::write(const VLineSegment2DVec& v)
{
    return write(v.inq_vec());
}

bool VFile::read(VLineSegment2DVec* v)
{
    std::vector<VLineSegment2D> s;
    const bool ok = read(&s);
    *v = VLineSegment2DVec(s);
    return ok;
}

bool VFile::write(const std::vector<VLineSegment2D>& v)
{
    return write_all(this, v, [this](const VLineSegment2D& s) { return write(s); });
}

bool VFile::read(std::vector<VLineSegment2D>* v)
{
    v->clear();
    return read_all(this, v, 2 * kPointBytes, [this](VLineSegment2D* s) { return read(s); });
}

bool VFile::write(const std::vector<std::vector<VLineSegment2D>>& v)
{
    return write_all(this, v, [this](const std::vector<VLineSegment2D>& s) { return write(s); });
}

bool VFile::read(std::vector<std::vector<VLineSegment2D>>* v)
{
    v->clear();
    return read_all(this, v, kCountBytes, [this](std::vector<VLineSegment2D>* s) { return read(s); });
}

bool VFile::write(const std::vector<VLineSegment2DVec>& v)
{
    return write_all(this, v, [this](const VLineSegment2DVec& s) { return write(s); });
}

bool VFile::read(std::vector<VLineSegment2DVec>* v)
{
    v->clear();
    return read_all(this, v, kCountBytes, [this](VLineSegment2DVec* s) { return read(s); });
}

bool VFile::write(const VArray& a)
{
    return a.write(this);
}

bool VFile::read(VArray* a)
{
    return a->read(this);
}

bool VFile::write(const VArrayInt& a)
{
    return a.write(this);
}

bool VFile::read(VArrayInt* a)
{
    return a->read(this);
}

bool VFile::write(const VImage& image)
{
    return image.write(this);
}

bool VFile::read(VImage* image)
{
    return image->read(this);
}

bool VFile::write(const VCharCompressedArray& mask)
{
    return mask.write(this);
}

bool VFile::read(VCharCompressedArray* mask)
{
    return mask->read(this);
}

bool VFile::write(const VProbModelCat& m)
{
    return m.inq_probabilities().write(this);
}

bool VFile::read(VProbModelCat* m)
{
    VArray p;
    return p.read(this) && m->set(p);
}

bool VFile::write(const VProbModelMVarGaussSMW& m)
{
    return m.write(*this);
}

bool VFile::read(VProbModelMVarGaussSMW* m)
{
    return m->read(*this);
}

bool VFile::write(const std::vector<VArray>& v)
{
    return write_all(this, v, [this](const VArray& a) { return a.write(this); });
}

bool VFile::read(std::vector<VArray>* v)
{
    v->clear();
    return read_all(this, v, kArrayBytes, [this](VArray* a) { return a->read(this); });
}

bool VFile::write(const std::vector<VArrayInt>& v)
{
    return write_all(this, v, [this](const VArrayInt& a) { return a.write(this); });
}

bool VFile::read(std::vector<VArrayInt>* v)
{
    v->clear();
    return read_all(this, v, kArrayBytes, [this](VArrayInt* a) { return a->read(this); });
}

bool VFile::write(const std::vector<std::vector<VArray>>& v)
{
    return write_all(this, v, [this](const std::vector<VArray>& a) { return write(a); });
}

bool VFile::read(std::vector<std::vector<VArray>>* v)
{
    v->clear();
    return read_all(this, v, kCountBytes, [this](std::vector<VArray>* a) { return read(a); });
}

bool VFile::write(const std::vector<VImage>& v)
{
    return write_all(this, v, [this](const VImage& image) { return image.write(this); });
}

bool VFile::read(std::vector<VImage>* v)
{
    v->clear();
    return read_all(this, v, kImageBytes, [this](VImage* image) { return image->read(this); });
}

bool VFile::write(const std::map<VString, VArray>& m)
{
    return write_map(this, m, [this](const VArray& a) { return a.write(this); });
}

bool VFile::read(std::map<VString, VArray>* m)
{
    return read_map(this, m, kArrayBytes, [this](VArray* a) { return a->read(this); });
}

bool VFile::write(const std::map<VString, double>& m)
{
    return write_map(this, m, [this](double d) { return write(d); });
}

bool VFile::read(std::map<VString, double>* m)
{
    return read_map(this, m, 8, [this](double* d) { return read(d); });
}

bool VFile::write(const std::map<VString, unsigned int>& m)
{
    return write_map(this, m, [this](unsigned int d) { return write(d); });
}

bool VFile::read(std::map<VString, unsigned int>* m)
{
    return read_map(this, m, 4, [this](unsigned int* d) { return read(d); });
}

bool VFile::write_as_float(const VArray& a)
{
    return a.write_as_float(this);
}

bool VFile::read_as_float(VArray* a)
{
    return a->read_as_float(this);
}

bool VFile::write_as_float(const std::vector<VArray>& v)
{
    return write_all(this, v, [this](const VArray& a) { return a.write_as_float(this); });
}

bool VFile::read_as_float(std::vector<VArray>* v)
{
    v->clear();
    return read_all(this, v, kArrayBytes, [this](VArray* a) { return a->read_as_float(this); });
}

bool VFile::write_compressed(const VImage& image)
{
    const int n = static_cast<int>(image.inq_no_elements());
    std::vector<unsigned char> packed(static_cast<size_t>(ZLibCompress::inq_safe_compressed_buffer_size(n)));
    static const unsigned char nothing = 0;
    const unsigned char* in = n > 0 ? image.inq_data_ptr() : &nothing;
    const int length =
        ZLibCompress::compress(in, n, packed.data(), static_cast<int>(packed.size()), ZLibCompress::zlc_best);
    if (length < 0) {
        VWarn("VFile::write_compressed -- the pixels could not be compressed\n");
        return false;
    }
    return write(image.inq_no_rows()) && write(image.inq_no_cols()) && write(image.inq_no_layers()) &&
           write(static_cast<unsigned int>(length)) && (length == 0 || write(packed.data(), 1, length));
}

bool VFile::read_compressed(VImage* image)
{
    unsigned int r = 0, c = 0, l = 0, n = 0;
    if (!read(&r) || !read(&c) || !read(&l) || !read(&n))
        return false;
    const unsigned long long total = static_cast<unsigned long long>(r) * c * l;
    // Deflate cannot inflate beyond 1032 times its size (of the bytes the
    // file still holds, when it holds fewer than n), and an image holds at
    // most 2^31 - 1 bytes: refuse before allocating.
    const unsigned long long held =
        std::min(static_cast<unsigned long long>(n), static_cast<unsigned long long>(inq_nbytes_left()));
    if (total > 2147483647ULL || total > 1032ULL * held) {
        VWarn("VFile::read_compressed -- the stored image size is not possible for the data\n");
        return false;
    }
    if (!image->zeros(r, c, l))
        return false;
    if (static_cast<long long>(n) > inq_nbytes_left()) {
        VWarn("VFile::read_compressed -- the compressed data is cut short\n");
        return false;
    }
    std::vector<unsigned char> packed(n);
    if (n > 0 && !read(packed.data(), 1, n))
        return false;
    static unsigned char sink = 0;
    unsigned char* out = total > 0 ? image->inq_data_ptr() : &sink;
    const int produced = ZLibCompress::uncompress(packed.data(), static_cast<int>(n), out, static_cast<int>(total));
    if (produced != static_cast<int>(total)) {
        VWarn("VFile::read_compressed -- the compressed data does not inflate to the image\n");
        return false;
    }
    return true;
}

}  // namespace HLXVisionLib
