// VColorModelBase: a pixel-colour model, the log-likelihood of a colour
// vector under a distribution learned from the pixels of an image region.
// The base draws the training pixels from an image and a mask (a random
// subset or all of them), builds the colour matrix and evaluates whole
// images or data matrices; VColorModelGMM (a Gaussian mixture) and
// VColorModelMVG (one Gaussian) fit and evaluate the distribution.
//
//   VColorModelMVG skin;
//   skin.train_model(lab_image, skin_mask, false);   // the pixels where the mask is 1
//   VArray log_likelihood = skin.inq_log_probability(lab_image);   // rows x columns
//
// Images are layer-planar arrays (rows x columns x one layer per colour
// channel); a pixel's linear index is row * columns + column. A mask has
// the image's rows and columns; the bool of the image-and-mask operations
// picks the pixels where it is 1 (false) or 0 (true). A data matrix holds
// one colour per column.
//
// A mask of other rows or columns than its image warns and trains nothing.
// Evaluation (inq_one_log_prob, inq_log_probability, inq_model_parameters)
// changes nothing, so a trained model may serve several threads at once;
// sampled training draws from the calling thread's generator (VSRand).
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"

#include <memory>

namespace HLXVisionLib {

class VProbModelMVarGauss;

class VColorModelBase
{
public:
    VColorModelBase() = default;
    VColorModelBase(const VColorModelBase&) = default;
    VColorModelBase& operator=(const VColorModelBase&) = default;
    virtual ~VColorModelBase();

    // At most count pixels drawn at random from the mask, then
    // train_model(data).
    virtual void train_model(const VArray& image, int count, const VArray& mask, bool background);
    // Every pixel of the mask, then train_model(data).
    virtual void train_model(const VArray& image, const VArray& mask, bool background);
    // The pixels where the mask is 1, with one weight each in ascending
    // pixel order, then train_weighted_model; a weight count other than the
    // pixel count warns and trains nothing.
    virtual void train_model(const VArray& image, const VArray& mask, const VArray& weights);
    virtual void train_weighted_model(const VArray& data, const VArray& weights) = 0;
    virtual void train_model(const VArray& data) = 0;
    virtual void update_model(const VArray& image, int count, const VArray& mask, bool background);
    virtual void update_model(const VArray& image, const VArray& mask, bool background);
    virtual void update_model(const VArray& data) = 0;
    // An image of no_dims layers gives its rows x columns of per-pixel log
    // likelihoods; otherwise a matrix of no_dims rows gives one row, one
    // value per column. Anything else warns "VColorModelBase::
    // inq_log_probability -- input array (test_data) has wrong number of
    // dimensions" and gives an empty array.
    virtual VArray inq_log_probability(const VArray& input) const;
    virtual double inq_one_log_prob(const VArray& x) const = 0;
    // A new model of the same kind and state, owned by the caller.
    virtual std::unique_ptr<VColorModelBase> clone() const = 0;
    virtual VArray inq_model_parameters() const = 0;

    // One row of at most count pixel indices (as doubles) in the order of a
    // random permutation of the pixels: the first count of the permutation
    // for an empty mask, else those whose mask value is 0 (background) or 1.
    VArray random_indices_in_mask(const VArray& image, int count, const VArray& mask, bool background) const;
    // One row of the ascending linear indices of the mask elements equal to
    // 1 (background false) or 0 (true).
    VArray all_indices_in_mask(const VArray& mask, bool background) const;
    // One row per image layer, one column per index: the layer values of
    // the pixel with that linear index. An index that is not a pixel of the
    // image warns and gives an empty array.
    VArray data_from_image(const VArray& image, VArray indices) const;

    int inq_no_dims() const { return no_dims; }

protected:
    // The log likelihood of every column of a no_dims-row matrix; by
    // default inq_one_log_prob column by column. Kinds may evaluate in
    // bulk, to the same values.
    virtual VArray inq_log_prob_columns(const VArray& data) const;
    // Whether the mask can be read for the image: empty, or of the image's
    // rows and columns (warning otherwise, naming who asks). A mask of more
    // than one layer warns and is read by its first layer.
    bool mask_fits(const VArray& image, const VArray& mask, const char* who) const;
    // The log density of every column of a D x N matrix under a Gaussian
    // with a full covariance, in bulk: the Gaussian's density at its mean
    // less half the squared norm of the Cholesky factor of its information
    // times the centred column. False (nothing written) for other kinds,
    // dimensions other than D, or information that is not positive
    // definite.
    static bool gaussian_log_densities(const VProbModelMVarGauss& g, const VArray& data, double* out);

    int no_dims = 0;
};

}  // namespace HLXVisionLib
