// VWordsBase: a visual-word dictionary: k-means centres ("words") learned
// from dense local descriptors sampled over training pictures, and the word
// map that gives every pixel the index of its nearest word. The kinds supply
// the dense descriptors: VWordsDenseSift (128 dense SIFT values) and
// VWordsTexton (17 filter-bank responses, whitened by default).
//
// Whitening standardises every feature row by the training mean and
// deviation; a row that never varies (deviation 0) keeps the deviation 1,
// so it is centred and stays finite.
//
// Settings element "<kind>_config" ("no_clusters", "max_kmean_iterations",
// "no_training_examples", "whitening", "no_kmean_attempts"); parameters
// element "<kind>_params" whose "dictionary_file" names the dictionary file:
// the model path with the extension "bin" and "_dict_<kind>" before it. The
// file holds one array of feature-length rows: the K centres, then with
// whitening the means and the deviations as two more columns.
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Models/VDimRedKMeans.h"
#include "HLXVisionLib/Models/VPipelineComponentBase.h"

#include <memory>
#include <vector>

namespace HLXVisionLib {

class VWordsBase : public VPipelineComponentBase
{
public:
    VWordsBase();
    ~VWordsBase() override;

    VString inq_component_name() const override { return "VWordsBase"; }
    VXmlNode write_config_to_xml(VXmlDoc& doc) override;
    bool read_config_from_xml(const VXmlNode& node) override;
    VXmlNode write_params_to_xml(VXmlDoc& doc, VString path) override;
    bool read_params_from_xml(const VXmlNode& node) override;

    // The word map: image rows x columns of word indices.
    virtual VArray assign_to_words(const VArray& image);
    // The dense descriptors of the image, for extract_descriptor.
    virtual bool ini_descriptors(const VArray& image) = 0;
    // The feature column at pixel (x, y) of the last image.
    virtual VArray extract_descriptor(int x, int y) = 0;

    // Words only on the grid of step; -1 elsewhere.
    VArray assign_to_words(const VArray& image, int step);

    void ini_kmeans_settings(unsigned int clusters);
    bool learn_dictionary(const std::vector<VString>& files);
    bool learn_dictionary_from_descriptors(const VArray& features);
    bool learn_dictionary_from_image(const VArray& image);
    bool inq_is_trained() const;
    bool load_dictionary_from_file(const VString& path);
    // The dictionary file of the current centres (and statistics).
    bool save_dictionary_to_file(const VString& path) const;
    // The dictionary file name for a model file name.
    VString inq_dictionary_file_name(const VString& model_path) const;

    // "VWordsDenseSift", "VWordsTexton".
    static std::vector<VString> inq_object_types();
    // A dictionary of 100 words of the named kind; any other name warns and
    // gives an empty pointer.
    static std::shared_ptr<VWordsBase> new_instance(const VString& type);

    int feature_length = 0;
    bool whitening_flag = false;
    VArray whitening_means;
    VArray whitening_deviations;
    unsigned int no_training_examples = 100000;
    VDimRedKMeans kmeans;
    unsigned int no_clusters = 0;
    unsigned int max_kmean_iterations = 100;
    unsigned int no_kmean_attempts = 1;

protected:
    // The features, whitened when whitening is on and the statistics exist.
    VArray whiten(const VArray& features) const;
    // The word of every column of features (already whitened).
    VArray words_of(const VArray& features) const;
    // Up to count descriptors of the last image at random pixels (all pixels,
    // in order, when there are not more than count).
    VArray sample_descriptors(int width, int height, unsigned int count);
};

}  // namespace HLXVisionLib
