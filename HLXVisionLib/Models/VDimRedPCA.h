// VDimRedPCA: principal component analysis. Training finds the mean of the
// data's rows and the leading left singular vectors of the centred (or
// standardised) data; reduce_dim projects centred columns onto them and
// reconstruct maps reduced columns back. The mean, the deviations and the
// components (one direction per row) are single precision (VArrayF) when the
// precision flag is set, the default, and double (VArray) otherwise.
//
// Binary form: input dimensions, output dimensions, precision flag (int32),
// mean and components in the array file encoding of that precision, the
// standardise flag (int32) and, when it is set, the deviations. The XML
// parameters element "dim_red_params" names this file in "src": the XML path
// with ".xml" replaced by "_dr_<component index>.bin".
//
// reduce_dim may run on several threads at once: the thread that takes the
// lock projects through the kept work array, the others through their own.
#pragma once

#include "HLXVisionLib/Arrays/VArrayF.h"
#include "HLXVisionLib/Models/VDimRedBase.h"

#include <memory>
#include <mutex>

namespace HLXVisionLib {

class VDimRedPCA : public VDimRedBase
{
public:
    VDimRedPCA();
    // Construction, then load(path).
    explicit VDimRedPCA(const VString& path);
    ~VDimRedPCA() override;

    VString inq_sub_component_name() const override { return VString("VDimRedPCA"); }
    unsigned int inq_opt_no_params() override { return 2; }
    // Output dimensions from parameter 0, the standardise flag from 1.
    bool update_from_opt_parameters() override;
    // Also parameter 1: "standardise_data", 0 to 1 in steps of 1, from 1.
    bool register_opt_parameters() override;
    bool inq_trained() override;

    // "dim_red_config" with "output_dimensions" and "standardise_data".
    VXmlNode write_config_to_xml(VXmlDoc& doc) override;
    bool read_config_from_xml(const VXmlNode& node) override;
    VXmlNode write_params_to_xml(VXmlDoc& doc, VString path) override;
    bool read_params_from_xml(const VXmlNode& node) override;

    // Batch training through the SVD; returns 0.0. Output dimensions above
    // min(D, N) warn and are lowered to it; constant rows under
    // standardising divide by 1e-6.
    double train(const VArray& X) override;
    using VDimRedBase::train;
    // output dimensions x N; a copy of X when the output dimensions are 0;
    // a row count other than the input dimensions warns and gives an empty
    // array.
    VArray reduce_dim(const VArray& X) const override;
    // D x N; a copy of Y when the output dimensions are 0.
    VArray reconstruct(const VArray& Y) const override;
    bool write(VFile& file) override;
    bool read(VFile& file) override;

    // Training from one column at a time: the covariance accumulated from
    // samples scaled by 1/N, then its leading eigenvectors.
    bool train_incremental_init(unsigned int D, unsigned int N, unsigned int no_components);
    bool train_incremental_add(VArray& x);
    bool train_incremental_compute();
    // OpenCV's PCA on X in single precision, samples as columns, without
    // standardising.
    void train_opencv_pca(const VArray& X);
    // X centred (or standardised, deviations clipped at 1e-6) in place and
    // replaced by its projection; the components must hold the left
    // singular vectors of the centred data (D x at least the output
    // dimensions) on entry.
    void train_and_reduce_dim(VArrayF* X);
    // Empty mean, deviations and components of the precision the flag
    // selects.
    void initialise_variables();

    bool inq_standardise() const { return standardise; }
    void set_standardise(bool s) { standardise = s; }
    bool inq_single_precision() const { return single_precision; }
    // Empties the arrays and switches their precision.
    void set_single_precision(bool s);
    // Copies in double precision.
    VArray inq_mean() const;
    VArray inq_std() const;
    VArray inq_components() const;
    // The components array, converted to the model's precision (for
    // train_and_reduce_dim, the left singular vectors of the data).
    void set_components(const VArray& c);

private:
    std::unique_ptr<VArrayMatrixBase> new_array() const;
    // X - mean (or (X - mean) / deviations) into *work.
    void prepare(const VArray& X, VArrayMatrixBase* work) const;
    bool shapes_consistent(int in, int out, const VArrayMatrixBase& mean, const VArrayMatrixBase& components,
                           bool standardised, const VArrayMatrixBase& std) const;

    std::unique_ptr<VArrayMatrixBase> mean;
    std::unique_ptr<VArrayMatrixBase> std;
    std::unique_ptr<VArrayMatrixBase> components;
    bool standardise = false;
    bool single_precision = true;
    VArray second_moment_sum;
    VArray mean_sum;
    unsigned int incremental_N = 0;
    unsigned int incremental_D = 0;
    unsigned int incremental_components = 0;
    mutable std::unique_ptr<VArrayMatrixBase> work;
    mutable std::mutex lock;
};

}  // namespace HLXVisionLib
