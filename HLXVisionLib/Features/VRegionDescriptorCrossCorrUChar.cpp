/*
 * Scores a region against stored 8-bit templates, one correlation value per template, and trains,
 * mirrors, saves and restores that set. Entry k of patches belongs to entry k of rects, so
 * whatever changes one vector must change the other in the same order. Both loaders read into
 * local vectors, check them and move them into the object only at the end. The XML methods carry
 * just a file name; the templates themselves travel through save and load.
 */
#include "HLXVisionLib/Features/VRegionDescriptorCrossCorrUChar.h"

#include "HLXVisionLib/Base/VRandom.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"

namespace HLXVisionLib {

VRegionDescriptorCrossCorrUChar::VRegionDescriptorCrossCorrUChar() = default;

VRegionDescriptorCrossCorrUChar::~VRegionDescriptorCrossCorrUChar() = default;

VString VRegionDescriptorCrossCorrUChar::inq_sub_component_name() const
{
    return VString("VRegionDescriptorCrossCorrUChar");
}

std::shared_ptr<VRegionDescriptorBase> VRegionDescriptorCrossCorrUChar::clone() const
{
    return std::make_shared<VRegionDescriptorCrossCorrUChar>(*this);
}

VArray VRegionDescriptorCrossCorrUChar::compute(const VArray& region) const
{
    // A region that is not acceptable gives an empty array, which callers can tell from a column
    // of low scores.
    if (!region_acceptable(region))
        return VArray();
    const unsigned int K = static_cast<unsigned int>(rects.size());
    VArray out(K, 1);
    double* o = out.inq_data_ptr();
    for (unsigned int k = 0; k < K; ++k) {
        o[k] = 0.0;
        // A feature without a patch, or with a patch smaller than its box, keeps the score 0. The
        // output therefore still has rects.size() rows and later features do not shift.
        if (k >= patches.size())
            continue;
        const PatchBox b = box_of(rects[k]);
        const VImage& p = patches[k];
        if (static_cast<int>(p.inq_no_cols()) < b.w || static_cast<int>(p.inq_no_rows()) < b.h)
            continue;
        const unsigned char* t = p.inq_data_ptr();
        const size_t pw = p.inq_no_cols();
        // The lambda turns column i and row j of the box into a row-major offset: in a patch 5
        // pixels wide, column 2 of row 3 is byte 3 * 5 + 2 = 17. The stride is the patch's own
        // width, not b.w.
        o[k] = correlate(region, b, [&](int i, int j) { return static_cast<double>(t[static_cast<size_t>(j) * pw + i]); });
    }
    return out;
}

bool VRegionDescriptorCrossCorrUChar::train(const std::vector<VArray>& regions)
{
    if (!begin_training(regions))
        return false;
    const int W = region_width, H = region_height;
    // Only patches is emptied here, while the loop appends to both vectors, so they line up only
    // if begin_training has left rects empty.
    patches.clear();
    for (unsigned int f = 0; f < no_features; ++f) {
        // Regions are drawn with replacement: one may supply several features and another none.
        const int k = VRandInt(0, static_cast<int>(regions.size()) - 1);
        rects.push_back(draw_rect(W, H));
        // The cut uses the rectangle just appended, which ties patch k to rectangle k.
        patches.emplace_back(regions[static_cast<size_t>(k)].inq_cut_out_rect(rects.back()));
    }
    end_training();
    return true;
}

void VRegionDescriptorCrossCorrUChar::flip_x()
{
    if (patches.empty()) {
        VWarn("VRegionDescriptorCrossCorrUChar::flip_x -- cannot be flipped as no images present\n");
        return;
    }
    for (VImage& p : patches)
        p = p.inq_flip_x();
    // The rectangles are mirrored within region_width along with the pixels; otherwise a mirrored
    // template would be matched at its old, unmirrored place.
    for (VRect& r : rects)
        r.flip_x(region_width);
}

bool VRegionDescriptorCrossCorrUChar::save(const VString& path) const
{
    const unsigned int layers = patches.empty() ? 0 : patches.front().inq_no_layers();
    VFile f(path, VFile::WRITE);
    // The order of these fields is the file format and must match the reads in load. The chain
    // stops at the first write that fails.
    bool ok = f.write(region_height) && f.write(region_width) && f.write(layers)
              && f.write(static_cast<unsigned int>(patches.size())) && f.write(rects) && f.write(patches);
    f.close();
    if (!ok)
        VWarn(VString("VRegionDescriptorCrossCorrUChar::save -- cannot write the file ") + path + VString("\n"));
    return ok;
}

bool VRegionDescriptorCrossCorrUChar::load(const VString& path)
{
    if (!VFile::exists(path)) {
        VWarn("VRegionDescriptorCrossCorrUChar::load -- file does not exist\n");
        return false;
    }
    VFile f(path, VFile::READ);
    if (!f.inq_is_open()) {
        VWarn(VString("VRegionDescriptorCrossCorrUChar::load -- cannot open file: ") + path + VString("\n"));
        return false;
    }
    int height = 0, width = 0;
    unsigned int layers = 0, count = 0;
    std::vector<VRect> new_rects;
    std::vector<VImage> new_patches;
    // layers and count are read to move past them; the checks rely on the sizes that the vectors
    // and patches report themselves.
    bool ok = f.read(&height) && f.read(&width) && f.read(&layers) && f.read(&count) && f.read(&new_rects)
              && f.read(&new_patches) && height >= 0 && width >= 0 && new_patches.size() == new_rects.size();
    for (size_t k = 0; ok && k < new_rects.size(); ++k) {
        // A rectangle is taken to whole pixels only once it is known finite
        // and inside the region.
        ok = rect_inside(new_rects[k], width, height);
        if (!ok)
            break;
        const PatchBox b = box_of(new_rects[k]);
        // Each patch must fit its box exactly: an 8 by 6 box with one layer needs 48 elements.
        ok = static_cast<int>(new_patches[k].inq_no_cols()) == b.w
             && static_cast<int>(new_patches[k].inq_no_rows()) == b.h && new_patches[k].inq_no_layers() >= 1
             && new_patches[k].inq_no_elements() == static_cast<unsigned int>(b.w * b.h) * new_patches[k].inq_no_layers();
    }
    if (!ok) {
        VWarn("VRegionDescriptorCrossCorrUChar::load -- problems loading data\n");
        return false;
    }
    // Nothing can be refused from here on, so the members change together, and no_features follows
    // the file rather than the configured count.
    rects = std::move(new_rects);
    patches = std::move(new_patches);
    no_features = static_cast<unsigned int>(rects.size());
    region_height = height;
    region_width = width;
    return true;
}

bool VRegionDescriptorCrossCorrUChar::load_from_cross_corr(const VString& path)
{
    if (!VFile::exists(path)) {
        VWarn("VRegionDescriptorCrossCorrUChar::load -- file does not exist\n");
        return false;
    }
    VFile f(path, VFile::READ);
    unsigned int rows = 0, cols = 0, layers = 0, no_images = 0;
    std::vector<VRect> new_rects;
    std::vector<unsigned int> index;
    std::vector<VImage> new_patches;
    // Limiting rows and cols to 65536 keeps the later casts to int in range. Here the patches are
    // not read as one vector but follow the index list one by one.
    bool ok = f.read(&rows) && f.read(&cols) && f.read(&layers) && f.read(&no_images) && f.read(&new_rects)
              && f.read(&index) && index.size() == new_rects.size() && rows <= (1u << 16) && cols <= (1u << 16);
    for (size_t k = 0; ok && k < new_rects.size(); ++k) {
        ok = index[k] < no_images && rect_inside(new_rects[k], static_cast<int>(cols), static_cast<int>(rows));
        if (!ok)
            break;
        const PatchBox b = box_of(new_rects[k]);
        VArray patch;
        // Each read starts where the previous patch ended, so patches must be taken in rectangle
        // order. Non-finite values are refused before the conversion to bytes, where they would
        // have no meaningful result.
        ok = patch.read_as_float(&f) && static_cast<int>(patch.inq_no_cols()) == b.w
             && static_cast<int>(patch.inq_no_rows()) == b.h && patch.inq_no_layers() == layers
             && patch.inq_no_elements() == static_cast<unsigned int>(b.w * b.h) * layers && all_finite(patch);
        if (ok)
            new_patches.emplace_back(patch);
    }
    if (!ok) {
        VWarn("VRegionDescriptorCrossCorrUChar::load_from_cross_corr -- problems loading data\n");
        return false;
    }
    rects = std::move(new_rects);
    patches = std::move(new_patches);
    no_features = static_cast<unsigned int>(rects.size());
    region_height = static_cast<int>(rows);
    region_width = static_cast<int>(cols);
    return true;
}

VXmlNode VRegionDescriptorCrossCorrUChar::write_params_to_xml(VXmlDoc& doc, VString file_name)
{
    VXmlNode node(doc, "VRegionDescriptorCrossCorrUCharParams");
    // The same string goes into the node and to save, so read_params_from_xml later opens exactly
    // the path written here.
    const VString path = side_file_name(file_name);
    node.add_property("filename", path);
    save(path);
    return node;
}

bool VRegionDescriptorCrossCorrUChar::read_params_from_xml(const VXmlNode& node)
{
    VString path;
    node.inq_prop_val("filename", &path);
    return load(path);
}

}  // namespace HLXVisionLib
