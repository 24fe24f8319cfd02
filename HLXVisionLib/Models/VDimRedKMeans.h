// VDimRedKMeans: k-means clustering as a dimensionality reduction: training
// places K centres (D x K, one per column), reduce_dim replaces every sample
// by the index of its nearest centre (a 1 x N array of doubles, -1 for
// none) and reconstruct replaces every index by its centre. A missing-data
// mask M has the data's size; an entry is missing where M is non-zero.
//
// Settings element "VDimRedKMeans" ("no_clusters", "max_iterations");
// parameters element "VDimRedKMeansParams" whose "data_filename" names the
// centres' array file: the XML path with the extension "bin" and "_kmeans"
// before it. The binary form of save and load holds the dimensions only.
#pragma once

#include "HLXVisionLib/Models/VDimRedBase.h"

namespace HLXVisionLib {

class VDimRedKMeans : public VDimRedBase
{
public:
    VDimRedKMeans();
    VDimRedKMeans(const VArray& X, unsigned int K, unsigned int max_iterations);
    VDimRedKMeans(const VArray& X, const VArray& M, unsigned int K, unsigned int max_iterations);
    ~VDimRedKMeans() override;

    VString inq_sub_component_name() const override { return VString("KMeans"); }
    VXmlNode write_config_to_xml(VXmlDoc& doc) override;
    bool read_config_from_xml(const VXmlNode& node) override;
    VXmlNode write_params_to_xml(VXmlDoc& doc, VString path) override;
    // False, with a warning and the centres kept, when the file cannot be
    // opened or read or its array is not D x K.
    bool read_params_from_xml(const VXmlNode& node) override;

    // 1.0 when training ran, 1e30 when the start was refused (K = 0 or
    // K >= N).
    double train(const VArray& X) override;
    double train(const VArray& X, const VArray& M) override;
    // Restarts: the centres of the lowest cost. n <= 0 warns, keeps the
    // centres and gives 1e30.
    double train(const VArray& X, unsigned int n);
    bool initialise(const VArray& X);
    bool initialise(const VArray& X, const VArray& M);

    VArray inq_cluster_indices(const VArray& X);
    VArray inq_cluster_indices(const VArray& X, const VArray& M);
    // The same labels, skipping centres the pair table rules out.
    VArray inq_cluster_indices_accelerated(const VArray& X) const;
    void compute_cluster_centers(const VArray& labels, const VArray& X);
    void compute_cluster_centers(const VArray& labels, const VArray& X, const VArray& M);
    double inq_cluster_cost(const VArray& X, const VArray& labels);
    double inq_cluster_cost(const VArray& X, const VArray& M, const VArray& labels);

    // K := its columns, maximum iterations := 0.
    void set_cluster_centers(VArray centres);
    VArray inq_all_cluster_centers() const { return centres; }
    VArray inq_cluster_center(unsigned int i);

    VArray reduce_dim(const VArray& X) const override;
    VArray reconstruct(const VArray& labels) const override;

    unsigned int inq_no_clusters() const { return no_clusters; }
    void set_no_clusters(unsigned int K) { no_clusters = K; }
    int inq_max_iterations() const { return max_iterations; }
    void set_max_iterations(int n) { max_iterations = n; }

private:
    // The Lloyd iterations of training from the current centres; the final
    // labels go to *labels.
    void iterate(const VArray& X, const VArray* M, VArray* labels);
    bool data_fits(const VArray& X, const char* where) const;
    // The mean of the observed entries of every row of X (entries with
    // M != 0 are missing) into *mean; refused, with a warning and *mean
    // unchanged, for data of more than two dimensions, a mask of another
    // size, or two dimensions never observed in the same sample.
    static bool observed_mean(const VArray& X, const VArray& M, VArray* mean);

    unsigned int no_clusters = 10;
    int max_iterations = 100;
    VArray centres;
};

}  // namespace HLXVisionLib
