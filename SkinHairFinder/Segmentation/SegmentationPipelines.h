// The forest pipelines from a colour portrait and its two eye points to a
// skin and a hair map (CV_8UC1 of the input's size, 255 = the class). Both
// scale the face to the configured eye distance, cut it into superpixels
// of step r = (int) sqrt(2 N / (3 K sqrt 3)) (N pixels, K =
// spx_cluster_count; at least 1), classify each superpixel, clean the maps
// (median, closing, and with filter_regions == 1 the main regions), and
// scale them back.
//
// segment_image_forest_spx evaluates every tree of the two classes on each
// superpixel's region vector and averages |output| * 255 per class;
// segment_image_forest_spx_joint takes the class means of `trees`, refines
// them joint_num_iters - 1 times with the joint forest over each
// superpixel and its six sorted neighbours, and paints the final joint
// pass (at least one always runs).
//
// Everything that could fail inside a parallel loop is checked first: a
// false answer (outputs untouched, one warning, source
// "SegmentationPipelines") for a picture that is not CV_8UC3 or is empty, a
// non-positive or non-finite eye distance or cluster count, a normalised
// picture not larger than r or above 40 megapixels, settings the feature
// extractor refuses, a forest without exactly two classes or with an empty
// tree, a tree whose split index passes its vector (the region vector; 7
// responses plus it for joint trees), or superpixels without pixels.
//
// segment_image_forest_spx_crf labels every superpixel with a
// CrfSegmentator (0 background, 1 skin, 2 hair) and paints the skin and hair
// maps from the labels, without median or closing; region filtering and the
// resize back as above. The first form builds the segmentator from the
// settings and forests and reads crf_params.model_file: when the model does
// not load it answers false with both outputs zero maps of the input's size.
// The second form runs a segmentator the caller holds (the finder reads its
// model once); it refuses, besides the above, a model that is not loaded and
// trees that do not fit the vectors its features_mode gives them.
#pragma once

#include "SkinHairFinder/Segmentation/CompressedTree.h"
#include "SkinHairFinder/Segmentation/SegmentationConfig.h"

#include <opencv2/core.hpp>

namespace SkinHair {

class CrfSegmentator;

// The largest normalised picture the pipelines take, in pixels.
constexpr long long k_max_normalised_pixels = 40000000;

bool segment_image_forest_spx(cv::Mat& skin, cv::Mat& hair, const cv::Mat& image, const cv::Point& eye1,
                              const cv::Point& eye2, const FeatureParams& params, const forest& trees,
                              int filter_regions);

bool segment_image_forest_spx_joint(cv::Mat& skin, cv::Mat& hair, const cv::Mat& image, const cv::Point& eye1,
                                    const cv::Point& eye2, const FeatureParams& params, const forest& trees,
                                    const forest& joint_trees, int joint_num_iters, int filter_regions);

bool segment_image_forest_spx_crf(cv::Mat& skin, cv::Mat& hair, const cv::Mat& image, const cv::Point& eye1,
                                  const cv::Point& eye2, const FeatureParams& params, const CrfParams& crf_params,
                                  const forest& trees, const forest& joint_trees, int filter_regions);

bool segment_image_forest_spx_crf(cv::Mat& skin, cv::Mat& hair, const cv::Mat& image, const cv::Point& eye1,
                                  const cv::Point& eye2, const FeatureParams& params,
                                  const CrfSegmentator& segmentator, int filter_regions);

}  // namespace SkinHair
