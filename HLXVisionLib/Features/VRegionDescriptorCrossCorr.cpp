/*
 * Learns random patches from training regions and describes a region by how well each patch
 * correlates with it near the place where it was learned. Three members work in parallel: rects[k]
 * says where patch k lies, image_index[k] names its entry in images, and the pixels stay in that
 * entry, so code that changes one must keep the others in step. Either train or load fills them
 * and sets the region size that compute then insists on. The patches travel through a side file
 * whose path the XML parameters carry.
 */
#include "HLXVisionLib/Features/VRegionDescriptorCrossCorr.h"

#include "HLXVisionLib/Base/VRandom.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"

#include <map>

namespace HLXVisionLib {

namespace {

// Values of the template images a side file may make the reader allocate.
constexpr long long kMaxTemplateValues = 1LL << 25;
// At these limits one image has 2^16 * 2^16 * 2^6 = 2^38 values, which still fits the 64-bit
// product formed in load.
constexpr unsigned int kMaxSide = 1u << 16;
constexpr unsigned int kMaxLayers = 64;

}  // namespace

VRegionDescriptorCrossCorr::VRegionDescriptorCrossCorr() = default;

VRegionDescriptorCrossCorr::~VRegionDescriptorCrossCorr() = default;

VString VRegionDescriptorCrossCorr::inq_sub_component_name() const
{
    // The base class puts this name in front of its warnings and uses it as the element name of
    // the written configuration.
    return VString("VRegionDescriptorCrossCorr");
}

std::shared_ptr<VRegionDescriptorBase> VRegionDescriptorCrossCorr::clone() const
{
    return std::make_shared<VRegionDescriptorCrossCorr>(*this);
}

VArray VRegionDescriptorCrossCorr::compute(const VArray& region) const
{
    if (!region_acceptable(region))
        return VArray();
    const unsigned int K = static_cast<unsigned int>(rects.size());
    VArray out(K, 1);
    double* o = out.inq_data_ptr();
    for (unsigned int k = 0; k < K; ++k) {
        // A feature whose index or rectangle does not fit the stored images keeps 0, so the rows
        // of the other features do not shift.
        o[k] = 0.0;
        if (k >= image_index.size() || image_index[k] >= images.size())
            continue;
        const VArray& image = images[image_index[k]];
        const int W = static_cast<int>(image.inq_no_cols());
        if (!rect_inside(rects[k], W, static_cast<int>(image.inq_no_rows())))
            continue;
        const PatchBox b = box_of(rects[k]);
        const double* t = image.inq_data_ptr();
        // The template is read in place from the image's first layer, row by row. With W = 20, x0
        // = 4 and y0 = 3, patch pixel i = 2, j = 1 is element (3 + 1) * 20 + 4 + 2 = 86.
        o[k] = correlate(region, b, [&](int i, int j) { return t[static_cast<size_t>(b.y0 + j) * W + b.x0 + i]; });
    }
    return out;
}

bool VRegionDescriptorCrossCorr::train(const std::vector<VArray>& regions)
{
    // The width limits follow the height limits in this kind.
    if (!regions.empty() && !regions.front().inq_is_empty()) {
        // This has to come before begin_training, whose size check reads min_width. Height limits
        // of 5 and 9 make the width limits 5 and 9 too, whatever was set for them.
        min_width = min_height;
        max_width = max_height;
    }
    if (!begin_training(regions))
        return false;
    const int W = region_width, H = region_height;
    // begin_training has emptied rects but does not know image_index, so that is cleared here;
    // both then grow by one entry per feature.
    image_index.clear();
    images = regions;
    for (unsigned int f = 0; f < no_features; ++f) {
        // The image is drawn before the rectangle from the same generator, so swapping the two
        // lines would give other patches for the same seed. An image may be drawn several times or
        // not at all.
        image_index.push_back(static_cast<unsigned int>(VRandInt(0, static_cast<int>(images.size()) - 1)));
        rects.push_back(draw_rect(W, H));
    }
    end_training();
    return true;
}

void VRegionDescriptorCrossCorr::flip_x()
{
    if (images.empty()) {
        VWarn("VRegionDescriptorCrossCorr::flip_x -- cannot be flipped as no images present\n");
        return;
    }
    // Images and rectangles are mirrored together: a patch is found through its rectangle, so
    // mirroring only one would make compute read other pixels. flip_x_flag is not touched.
    for (VArray& image : images)
        image.flip_x();
    for (VRect& r : rects)
        r.flip_x(region_width);
}

bool VRegionDescriptorCrossCorr::save(const VString& path) const
{
    // The file holds height, width, layer count, image count, rectangles and image indices, then
    // one patch per rectangle; load depends on this order. One layer count is enough because
    // begin_training accepts only regions with equal layers.
    const unsigned int layers = images.empty() ? 0 : images.front().inq_no_layers();
    VFile f(path, VFile::WRITE);
    bool ok = f.write(static_cast<unsigned int>(region_height)) && f.write(static_cast<unsigned int>(region_width))
              && f.write(layers) && f.write(static_cast<unsigned int>(images.size())) && f.write(rects)
              && f.write(image_index);
    for (size_t k = 0; ok && k < rects.size(); ++k) {
        const PatchBox b = box_of(rects[k]);
        const VArray& image = images[image_index[k]];
        const int W = static_cast<int>(image.inq_no_cols()), H = static_cast<int>(image.inq_no_rows());
        VArray patch(static_cast<unsigned int>(std::max(b.h, 0)), static_cast<unsigned int>(std::max(b.w, 0)),
                     image.inq_no_layers());
        for (unsigned int l = 0; l < patch.inq_no_layers(); ++l)
            for (int j = 0; j < b.h; ++j)
                for (int i = 0; i < b.w; ++i) {
                    // Box pixels beyond the image are written as 0, which keeps the patch at the
                    // full size of its box.
                    const int x = b.x0 + i, y = b.y0 + j;
                    *patch.inq_data_ptr(j, i, l) = x >= 0 && y >= 0 && x < W && y < H ? *image.inq_data_ptr(y, x, l) : 0.0;
                }
        ok = patch.write_as_float(&f);
    }
    f.close();
    if (!ok)
        VWarn(VString("VRegionDescriptorCrossCorr::save -- cannot write the file ") + path + VString("\n"));
    return ok;
}

bool VRegionDescriptorCrossCorr::load(const VString& path)
{
    if (!VFile::exists(path)) {
        VWarn("VRegionDescriptorCrossCorr::load -- file does not exist\n");
        return false;
    }
    // Everything is read into locals and checked first; the members are replaced only after the
    // last patch has passed, so an early return changes nothing.
    VFile f(path, VFile::READ);
    unsigned int rows = 0, cols = 0, layers = 0, no_images = 0;
    std::vector<VRect> new_rects;
    std::vector<unsigned int> index;
    const auto refuse = [&](const char* why) {
        VWarn(VString("VRegionDescriptorCrossCorr::load -- ") + VString(why) + VString(": ") + path + VString("\n"));
        return false;
    };
    if (!f.read(&rows) || !f.read(&cols) || !f.read(&layers) || !f.read(&no_images) || !f.read(&new_rects)
        || !f.read(&index))
        return refuse("the file is cut short");
    if (index.size() != new_rects.size())
        return refuse("the image indices do not match the rectangles");
    const size_t K = new_rects.size();
    if (K > 0 && (rows == 0 || cols == 0 || layers == 0 || rows > kMaxSide || cols > kMaxSide || layers > kMaxLayers))
        return refuse("the template image size is not valid");
    // Template images that hold a patch, renumbered in order of first use.
    std::map<unsigned int, unsigned int> used;
    for (size_t k = 0; k < K; ++k) {
        if (index[k] >= no_images)
            return refuse("an image index is beyond the image count");
        if (!rect_inside(new_rects[k], static_cast<int>(cols), static_cast<int>(rows)))
            return refuse("a rectangle is not inside the region");
        // emplace keeps the first number when an index returns: indices 4, 1, 4 map 4 to 0 and 1
        // to 1, so the list becomes 0, 1, 0 and two images are allocated.
        used.emplace(index[k], static_cast<unsigned int>(used.size()));
    }
    // Sizes are checked only where a rectangle needs them: a file of no
    // rectangles may give any, whose product passes 64 bits.
    const long long per_image = K > 0 ? static_cast<long long>(rows) * cols * layers : 0;
    // Tested before the images are allocated. With 24 x 24 regions of one layer, 576 values each,
    // up to 58254 images pass.
    if (static_cast<long long>(used.size()) * per_image > kMaxTemplateValues)
        return refuse("the template images are too large");
    std::vector<VArray> new_images(used.size());
    for (VArray& image : new_images)
        image = VArray(rows, cols, layers);
    for (size_t k = 0; k < K; ++k) {
        index[k] = used[index[k]];
        VArray patch;
        const PatchBox b = box_of(new_rects[k]);
        if (!patch.read_as_float(&f))
            return refuse("a template patch is cut short");
        if (static_cast<int>(patch.inq_no_cols()) != b.w || static_cast<int>(patch.inq_no_rows()) != b.h
            || patch.inq_no_layers() != layers
            || patch.inq_no_elements() != static_cast<unsigned int>(b.w * b.h) * layers)
            return refuse("a template patch does not have its rectangle's size");
        // A NaN in the first layer would make each correlation NaN, which never exceeds the
        // starting best, and the feature would come out as -1e10.
        if (!all_finite(patch))
            return refuse("a template patch holds a value that is not a number");
        VArray& image = new_images[index[k]];
        for (unsigned int l = 0; l < layers; ++l)
            for (int j = 0; j < b.h; ++j)
                for (int i = 0; i < b.w; ++i)
                    *image.inq_data_ptr(b.y0 + j, b.x0 + i, l) = *patch.inq_data_ptr(j, i, l);
    }
    rects = std::move(new_rects);
    image_index = std::move(index);
    images = std::move(new_images);
    // inq_descriptor_length gives no_features while compute returns one row per rectangle, so the
    // count must follow the file and not the earlier setting.
    no_features = static_cast<unsigned int>(K);
    region_width = K > 0 ? static_cast<int>(cols) : 0;
    region_height = K > 0 ? static_cast<int>(rows) : 0;
    return true;
}

VXmlNode VRegionDescriptorCrossCorr::write_params_to_xml(VXmlDoc& doc, VString file_name)
{
    VXmlNode node(doc, "VRegionDescriptorCrossCorrParams");
    const VString path = side_file_name(file_name);
    node.add_property("filename", path);
    save(path);
    return node;
}

bool VRegionDescriptorCrossCorr::read_params_from_xml(const VXmlNode& node)
{
    VString path;
    node.inq_prop_val("filename", &path);
    const bool ok = load(path);
    if (!ok || images.empty()) {
        // A failed load keeps the earlier templates, but with a 0 x 0 region region_acceptable
        // refuses every input, so they no longer describe anything.
        region_width = 0;
        region_height = 0;
    }
    return ok;
}

}  // namespace HLXVisionLib
