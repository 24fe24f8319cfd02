// VDimRedLDA: linear discriminant reduction. Trained on samples (one per
// column, D rows) labelled with identities, it keeps the directions that
// separate the identities best against the spread within each identity
// (Fisher's criterion) and projects centred columns onto them. With many
// more samples than identities the centred data first go through a
// principal-component reduction of no_dim_pca dimensions, whose basis is
// folded into the projection, so that the projection always acts on
// centred input vectors of length D.
//
//   VDimRedLDA lda(20);
//   lda.set_output_dimensions(2);
//   lda.train(data, ids);                  // ids: one per column of data
//   VArray y = lda.reduce_dim(samples);    // 2 x N
//
// The directions solve Sb v = lambda Sw v (within scatter Sw, between
// scatter Sb) in double precision, by decreasing lambda; each column of
// the projection has unit length and its largest-magnitude entry positive.
// A within-identity scatter that is singular or not positive definite
// warns and leaves the model as it was (train gives 0).
//
// Binary form (write, read, and the side file of the parameters element):
// input dimensions and output dimensions as 32-bit little-endian integers,
// then the mean (D x 1) and the projection (D x output dimensions) in the
// array file encoding. A reader refuses a stream whose arrays do not have
// these shapes and leaves the model unchanged.
//
// Trained models may be evaluated from several threads at once.
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Models/VDimRedBase.h"

#include <vector>

namespace HLXVisionLib {

class VDimRedLDA : public VDimRedBase
{
public:
    explicit VDimRedLDA(const unsigned int& no_dim_pca);
    ~VDimRedLDA() override;

    VString inq_sub_component_name() const override { return VString("VDimRedLDA"); }

    // "VDimRedLDA" with "no_dim_pca" and "output_dimensions"; a reader
    // keeps the value of an absent key and refuses (false, nothing
    // changed) a value that is not an unsigned number.
    VXmlNode write_config_to_xml(VXmlDoc& doc) override;
    bool read_config_from_xml(const VXmlNode& node) override;
    // An untrained model gives an empty node and writes no file. Otherwise
    // "VDimRedLDA_params" with "input_dimensions" and "src", the side file:
    // path with its ".xml" ending replaced by "_dr_lda.bin" (appended when
    // path does not end in ".xml").
    VXmlNode write_params_to_xml(VXmlDoc& doc, VString path) override;
    // The side file named by "src"; false, with the model unchanged, when
    // the name is missing or the file cannot be read or disagrees with
    // itself or with "input_dimensions".
    bool read_params_from_xml(const VXmlNode& node) override;

    // Needs identities: warns and gives 0.
    double train(const VArray& X) override;
    // Trains on the columns of X labelled by ids (a row or column vector
    // with one entry per column) and gives the squared reconstruction error
    // of X. Output dimensions above the number of identities K are lowered
    // to K - 1 with a warning; 0 keeps every direction. Bad input warns,
    // leaves the model unchanged and gives 0.
    double train(const VArray& X, const VArray& ids) override;
    // projection^T (X - mean): output dimensions x N. An untrained model or
    // a row count other than the input dimensions warns and gives an empty
    // array.
    VArray reduce_dim(const VArray& X) const override;
    // projection Y + mean: D x N.
    VArray reconstruct(const VArray& Y) const override;
    bool write(VFile& file) override;
    bool read(VFile& file) override;
    bool write(VFile* file);
    bool read(VFile* file);

    // Scatter of groups (each the samples of one identity as columns):
    // within, the sum of each group's centred outer products; between, the
    // sum of the outer products of the group means about their unweighted
    // mean. No groups, or an empty first group, warn "no data present" and
    // give an empty array; so do groups of differing row counts. Empty
    // groups after the first are left out.
    static VArray compute_within_individual_covariance(const std::vector<VArray>& groups);
    static VArray compute_between_individual_covariance(const std::vector<VArray>& groups);
    static VArray compute_between_individual_covariance(const VArray& data, const VArray& ids);
    static VArray compute_within_individual_matrix(const VArray& data, const VArray& ids);
    // One column per group: the group's mean.
    static VArray inq_mean_array(const std::vector<VArray>& groups);
    // The K x K Gram form G'^T G' of the group means G with their mean
    // column removed.
    static VArray compute_between_individual_covariance_dual(const std::vector<VArray>& groups);

    unsigned int inq_no_dim_pca() const { return no_dim_pca; }
    void set_no_dim_pca(unsigned int n) { no_dim_pca = n; }
    const VArray& inq_projection() const { return projection; }
    const VArray& inq_mean() const { return mean; }

private:
    // The side file's name for the parameters file path.
    static VString side_file_name(const VString& path);

    unsigned int no_dim_pca = 20;
    VArray projection;
    VArray mean;
};

}  // namespace HLXVisionLib
