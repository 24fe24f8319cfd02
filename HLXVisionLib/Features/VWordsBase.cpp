/*
 * Learns a dictionary of k-means centres from descriptors that a derived class extracts, and
 * labels the pixels of a picture with the words of that dictionary. Learning gathers sampled
 * descriptors as the columns of one matrix, whitens its rows if asked and trains on it. Labelling
 * applies the same means and deviations, so these belong to the centres and are saved and loaded
 * with them. ini_descriptors has to succeed on a picture before extract_descriptor is called for
 * its pixels, and a dictionary has to be learned or loaded before assign_to_words.
 */
#include "HLXVisionLib/Features/VWordsBase.h"

#include "HLXVisionLib/Base/VException.h"
#include "HLXVisionLib/Base/VRandPerm.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Features/VWordsDenseSift.h"
#include "HLXVisionLib/Features/VWordsTexton.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"

#include <QFileInfo>

#include <cmath>
#include <cstdio>

namespace HLXVisionLib {

namespace {

// A row that never varies keeps the deviation 1: it is centred, not divided
// by zero.
void unit_for_zero_deviations(VArray* deviations)
{
    double* d = deviations->inq_data_ptr();
    // The negated test also catches a deviation that is not a number, which d[i] <= 0 would let
    // through.
    for (unsigned int i = 0; i < deviations->inq_no_elements(); ++i)
        if (!(d[i] > 0))
            d[i] = 1.0;
}

}  // namespace

VWordsBase::VWordsBase() = default;

VWordsBase::~VWordsBase() = default;

void VWordsBase::ini_kmeans_settings(unsigned int clusters)
{
    no_clusters = clusters;
    max_kmean_iterations = 100;
    no_kmean_attempts = 1;
    no_training_examples = 100000;
}

std::vector<VString> VWordsBase::inq_object_types()
{
    return {"VWordsDenseSift", "VWordsTexton"};
}

std::shared_ptr<VWordsBase> VWordsBase::new_instance(const VString& type)
{
    bool listed = false;
    for (const VString& t : inq_object_types())
        listed = listed || t == type;
    if (!listed) {
        VWarn(VString("VWordsBase::new_instance -- proposed type ") + type + " is not valid\n");
        return nullptr;
    }
    const VString lower(type.to_q_string().toLower());
    if (lower == "vwordstexton")
        return std::make_shared<VWordsTexton>(100);
    // The check against inq_object_types leaves only this type here. A type added to that list
    // without a branch of its own would come out as a VWordsDenseSift.
    return std::make_shared<VWordsDenseSift>(100);
}

VXmlNode VWordsBase::write_config_to_xml(VXmlDoc& doc)
{
    VXmlNode node(doc, inq_sub_component_name() + "_config");
    node.add_property("no_clusters", no_clusters);
    node.add_property("max_kmean_iterations", max_kmean_iterations);
    node.add_property("no_training_examples", no_training_examples);
    node.add_property("whitening", whitening_flag);
    node.add_property("no_kmean_attempts", no_kmean_attempts);
    return node;
}

// The property names have to match those of write_config_to_xml. The cluster count and the
// whitening flag read here decide which files load_dictionary_from_file accepts, so the
// configuration has to be in place before the parameters are read.
bool VWordsBase::read_config_from_xml(const VXmlNode& node)
{
    node.inq_prop_val("no_clusters", &no_clusters);
    node.inq_prop_val("max_kmean_iterations", &max_kmean_iterations);
    node.inq_prop_val("no_training_examples", &no_training_examples);
    node.inq_prop_val("whitening", &whitening_flag);
    node.inq_prop_val("no_kmean_attempts", &no_kmean_attempts);
    return true;
}

VString VWordsBase::inq_dictionary_file_name(const VString& model_path) const
{
    const QString path = model_path.to_q_string();
    const QFileInfo info(path);
    const QString suffix = info.suffix();
    // The suffix comes without its dot, hence the further 1: "models/face.xml" has 15 characters,
    // less 3 and 1 leaves the 11 of "models/face". Only the last suffix goes, and a path without
    // one is kept whole.
    const QString stem = suffix.isEmpty() ? path : path.left(path.size() - suffix.size() - 1);
    return VString(stem + "_dict_" + inq_sub_component_name().to_q_string() + ".bin");
}

VXmlNode VWordsBase::write_params_to_xml(VXmlDoc& doc, VString path)
{
    const VString file = inq_dictionary_file_name(path);
    VXmlNode node(doc, inq_sub_component_name() + "_params");
    // The element records only the path; the matrix itself goes to the binary file.
    // read_params_from_xml loads from that recorded path, so the model needs the file to stay
    // there.
    node.add_property("dictionary_file", file);
    save_dictionary_to_file(file);
    return node;
}

bool VWordsBase::read_params_from_xml(const VXmlNode& node)
{
    VString file;
    node.inq_prop_val("dictionary_file", &file);
    return load_dictionary_from_file(file);
}

bool VWordsBase::save_dictionary_to_file(const VString& path) const
{
    VArray all = kmeans.inq_all_cluster_centers();
    // The means and deviations follow the centres as two more columns. With 100 clusters, columns
    // 0 to 99 are centres, 100 the means and 101 the deviations, the layout
    // load_dictionary_from_file takes apart.
    if (whitening_flag && !whitening_means.inq_is_empty() && !whitening_deviations.inq_is_empty())
        all = all.inq_concat_right(whitening_means).inq_concat_right(whitening_deviations);
    try {
        VFile file(path, VFile::WRITE);
        const bool ok = all.write(&file);
        file.close();
        return ok;
    } catch (const VException&) {
        VWarn(VString("VWordsBase::save_dictionary_to_file -- cannot write ") + path + "\n");
        return false;
    }
}

bool VWordsBase::load_dictionary_from_file(const VString& path)
{
    // Everything is read into a local matrix and checked first, so a failed load leaves the
    // current centres and whitening statistics as they were.
    VArray all;
    try {
        VFile file(path, VFile::READ);
        if (!file.inq_is_open())
            return false;
        const bool ok = all.read(&file);
        file.close();
        if (!ok)
            return false;
    } catch (const VException&) {
        return false;
    }
    // A further dimension of 0 leaves rows and columns without elements.
    if (all.inq_is_empty() || all.inq_no_elements() != all.inq_no_rows() * all.inq_no_cols()) {
        VWarn("VWordsBase::load_dictionary_from_file -- Failed to load BoW file -- the file holds no matrix of "
              "centres\n");
        return false;
    }
    // 100 clusters need 102 columns with whitening and 100 without, so for the same cluster count
    // a file saved under the other whitening setting is refused by its width.
    const unsigned int extra = whitening_flag ? 2 : 0;
    if (all.inq_no_cols() != no_clusters + extra || all.inq_no_layers() != 1) {
        VWarn("VWordsBase::load_dictionary_from_file -- Failed to load BoW file -- number of clusters in file "
              "different from expected\n");
        return false;
    }
    if (static_cast<int>(all.inq_no_rows()) != feature_length) {
        VWarn("VWordsBase::load_dictionary_from_file -- Failed to load BoW file -- number of dimensions in file "
              "different from expected\n");
        return false;
    }
    // With whitening on, a file of two columns passes the width check for 0 clusters; the unsigned
    // no_clusters - 1 below would then wrap to the largest value.
    if (no_clusters == 0)
        return false;
    if (whitening_flag) {
        kmeans.set_cluster_centers(all.inq_cols(0, no_clusters - 1));
        whitening_means = all.inq_col(no_clusters);
        whitening_deviations = all.inq_col(no_clusters + 1);
        // The deviations in the file need not have passed through learning here, so zeros are
        // replaced again before whiten divides by them.
        unit_for_zero_deviations(&whitening_deviations);
    } else {
        kmeans.set_cluster_centers(all);
    }
    return true;
}

VArray VWordsBase::sample_descriptors(int width, int height, unsigned int count)
{
    const unsigned int pixels = static_cast<unsigned int>(width) * static_cast<unsigned int>(height);
    const unsigned int n = std::min(count, pixels);
    VArray out = VArray::zeros_array(static_cast<unsigned int>(feature_length), n);
    VRandPerm perm;
    // The permutation is needed only when there are more pixels than wanted; otherwise the pixels
    // are all taken, in row order.
    if (pixels > count)
        perm = VRandPerm(pixels);
    for (unsigned int i = 0; i < n; ++i) {
        const unsigned int p = pixels > count ? perm.inq(i) : i;
        // Pixel numbers run along the rows: at width 640, p = 1290 is x = 10, y = 2. A width of 0
        // makes n 0, so the division is not reached.
        const VArray d = extract_descriptor(static_cast<int>(p % static_cast<unsigned int>(width)),
                                            static_cast<int>(p / static_cast<unsigned int>(width)));
        // A descriptor of another length is not stored; its column stays zero and still counts
        // among the samples.
        if (static_cast<int>(d.inq_no_elements()) == feature_length)
            out.set_col_data(const_cast<double*>(d.inq_data_ptr()), i);
    }
    return out;
}

bool VWordsBase::learn_dictionary(const std::vector<VString>& files)
{
    if (files.empty()) {
        VWarn("VWordsBase::learn_dictionary -- number of files is zero.\nNo dictionary learned\n");
        return false;
    }
    std::vector<VString> chosen = files;
    // Beyond 100 files, a random choice of 100 bounds the number of pictures read.
    if (files.size() > 100) {
        const VRandPerm perm(static_cast<unsigned int>(files.size()));
        chosen.clear();
        for (unsigned int i = 0; i < 100; ++i)
            chosen.push_back(files[perm.inq(i)]);
    }
    // The examples are shared evenly, rounded down: 100000 over 100 files is 1000 each. A picture
    // that is skipped or has fewer pixels leaves its share unused, as the others do not make up
    // for it.
    const unsigned int quota = no_training_examples / static_cast<unsigned int>(chosen.size());
    std::printf("Dictionary learning - feature extraction: %s\n", inq_sub_component_name().to_std_string().c_str());
    VArray features;
    for (const VString& path : chosen) {
        const VArray image(path);
        if (image.inq_is_empty()) {
            VWarn(VString("VWordsBase::learn_dictionary -- Image ") + path + " not found.\n");
            continue;
        }
        if (!ini_descriptors(image))
            continue;
        const VArray some = sample_descriptors(static_cast<int>(image.inq_no_cols()),
                                               static_cast<int>(image.inq_no_rows()), quota);
        // Each picture adds columns on the right: two with 1000 samples of 128 values make 128 x
        // 2000. If no picture yields samples, the matrix stays empty and
        // learn_dictionary_from_descriptors refuses it.
        features = features.inq_is_empty() ? some : features.inq_concat_right(some);
    }
    return learn_dictionary_from_descriptors(features);
}

bool VWordsBase::learn_dictionary_from_descriptors(const VArray& features)
{
    if (features.inq_is_empty()) {
        VWarn("VWordsBase::learn_dictionary_features -- no features to learn dictionary from\n");
        return false;
    }
    VArray data = features;
    if (whitening_flag) {
        // One mean and one deviation for each row, that is, for each descriptor value over all
        // samples. They are kept as members because the centres lie in the whitened space, and
        // later features have to be brought there by the same numbers.
        whitening_means = features.inq_mean(1);
        whitening_deviations = features.inq_std(1, whitening_means);
        unit_for_zero_deviations(&whitening_deviations);
        data = features.inq_whiten_rows(whitening_means, whitening_deviations);
    }
    std::printf("Started k-means clustering\n");
    kmeans.set_no_clusters(no_clusters);
    // The setting is unsigned; capping it at 2^30 before the cast keeps a value such as 3000000000
    // from becoming a negative int.
    kmeans.set_max_iterations(static_cast<int>(std::min(max_kmean_iterations, 1u << 30)));
    return kmeans.train(data, no_kmean_attempts) < 1e30;
}

bool VWordsBase::learn_dictionary_from_image(const VArray& image)
{
    no_training_examples /= 10;
    if (!ini_descriptors(image))
        return false;
    return learn_dictionary_from_descriptors(sample_descriptors(
        static_cast<int>(image.inq_no_cols()), static_cast<int>(image.inq_no_rows()), no_training_examples));
}

VArray VWordsBase::whiten(const VArray& features) const
{
    // Features also pass unchanged when whitening is on but no statistics have been learned or
    // loaded yet.
    if (!whitening_flag || whitening_means.inq_is_empty() || whitening_deviations.inq_is_empty())
        return features;
    return features.inq_whiten_rows(whitening_means, whitening_deviations);
}

VArray VWordsBase::words_of(const VArray& features) const
{
    // Features are columns, and the callers read the result by column number: element x is the
    // word of column x.
    return kmeans.reduce_dim(whiten(features));
}

VArray VWordsBase::assign_to_words(const VArray& image)
{
    if (kmeans.inq_cluster_center(0).inq_is_empty()) {
        VWarn("VWordsBase::feature_map : Bag of words representation should be trained before used.\n");
        return VArray();
    }
    if (!ini_descriptors(image))
        return VArray();
    const unsigned int rows = image.inq_no_rows(), cols = image.inq_no_cols();
    VArray out = VArray::zeros_array(rows, cols);
    // One picture row is gathered and classified at a time, which bounds the memory: 128 values by
    // 640 columns are 81920 doubles, where a whole 640 x 480 picture would need 480 times as many.
    VArray line = VArray::zeros_array(static_cast<unsigned int>(feature_length), cols);
    for (unsigned int y = 0; y < rows; ++y) {
        for (unsigned int x = 0; x < cols; ++x) {
            const VArray d = extract_descriptor(static_cast<int>(x), static_cast<int>(y));
            if (static_cast<int>(d.inq_no_elements()) == feature_length)
                line.set_col_data(const_cast<double*>(d.inq_data_ptr()), x);
        }
        const VArray words = words_of(line);
        for (unsigned int x = 0; x < cols; ++x)
            *out.inq_data_ptr(y, x) = words.inq_data_ptr()[x];
    }
    return out;
}

VArray VWordsBase::assign_to_words(const VArray& image, int step)
{
    if (kmeans.inq_cluster_center(0).inq_is_empty()) {
        VWarn("VWordsBase::feature_map : Bag of words representation should be trained before used.\n");
        return VArray();
    }
    // A step of 0 would never advance the loops below, and a negative one would turn into a huge
    // unsigned increment.
    if (step < 1) {
        VWarn("VWordsBase::assign_to_words -- the grid step must be at least 1\n");
        return VArray();
    }
    if (!ini_descriptors(image))
        return VArray();
    const unsigned int rows = image.inq_no_rows(), cols = image.inq_no_cols();
    VArray out = VArray::zeros_array(rows, cols);
    // -1 marks pixels without a word: those off the grid, and grid points whose descriptor has
    // another length. In a 5 x 5 picture with step 2 the grid is rows and columns 0, 2 and 4, so 9
    // of the 25 pixels can get a word.
    for (unsigned int i = 0; i < out.inq_no_elements(); ++i)
        out.inq_data_ptr()[i] = -1;
    for (unsigned int y = 0; y < rows; y += static_cast<unsigned int>(step))
        for (unsigned int x = 0; x < cols; x += static_cast<unsigned int>(step)) {
            const VArray d = extract_descriptor(static_cast<int>(x), static_cast<int>(y));
            if (static_cast<int>(d.inq_no_elements()) == feature_length)
                *out.inq_data_ptr(y, x) = words_of(d).inq_data_ptr()[0];
        }
    return out;
}

bool VWordsBase::inq_is_trained() const
{
    const VArray centres = kmeans.inq_all_cluster_centers();
    if (centres.inq_is_empty())
        return false;
    // A differing cluster count only warns. The answer rests on the centres being there and, with
    // whitening on, on both statistics, without which whiten would pass raw features to whitened
    // centres.
    if (centres.inq_no_cols() != no_clusters)
        VWarn("VWordsBase::inq_is_trained -- number of kmeans clusters smaller than m_no_clusters\n");
    return !(whitening_flag && (whitening_means.inq_is_empty() || whitening_deviations.inq_is_empty()));
}

}  // namespace HLXVisionLib
