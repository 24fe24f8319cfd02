// shf_train: trains the skin and hair finder's forests on the labelled
// training photographs and installs them with their configurations into the
// data folder's shf/ (run by the build).
//
//   shf_train <data folder> <label folder> <picture list> root=folder...
//   shf_train --folds c,m,t,d,n,b,p,a[,j,r,g] <scratch folder> <label folder> <picture list> root=folder...
//
// The second form installs nothing: it prints one setting's figures over
// four folds of the training pictures (see fold_report), the way the
// settings below were chosen, for the joint pipeline and for the random
// field. There judge=<label folder> among the roots has the pixel overlaps
// judged by that folder's labels of the same pictures (to compare training
// on two sets of labels by one of them).
// The label folder holds one label PNG per picture of the list (0 unknown,
// 1 background, 2 skin, 3 hair) and eyes.txt (one face a line: name, the
// subject's right eye x y, the left eye x y), as tools/shf_labels writes
// them. Per face the finder's own front runs on the face's head region: the
// face normalised to the configured eye distance, superpixels, boxes and the
// region-only feature extractor. A superpixel takes the label that covers
// at least 70 % of its pixels; other superpixels are left out.
//
// Forests: per class (skin, hair) each tree is an OpenCV random-forest
// regression of one tree on 0/1 targets, with the configuration's "tree."
// settings and its own seed; fg_skip and bg_skip, the rates at which class
// and other rows are skipped, are set per class from the training rows so
// that the larger side is kept at the rate (smaller / larger count) to the
// power balance (1: equal numbers, 0: every row; hair is a small share of
// the labelled superpixels, skin nearly three quarters). The "tree." section holds
// the skin forest's rates, a comment beside it the hair forest's. converted to the finder's 6-byte
// breadth-first file (first child OpenCV's left branch, the two swapped
// for an inversed split). The joint forests learn from the class responses
// of each superpixel and its six sorted neighbours plus its region vector,
// the responses coming from forests trained without that picture (folds
// over pictures).
//
// The random field (processing type 2) learns from the same folds: its
// feature rows are each superpixel's forest responses (background, skin,
// hair; features mode 2), taken from the forests trained without the face's
// picture, so the unary model is fitted to responses as the forests give
// them on a picture they never saw. CrfModelFit fits it: class weights
// from every labelled superpixel; up to max_samples_per_class rows of each
// class drawn with per-class skip rates that spread the draw over all
// faces, each row weighted for the share of its class it stands for; the
// whitener and the logistic trained on them; the contrast weight the
// candidate (0, 1/256, ... 256 in steps of sqrt 2) of least class-weighted
// error over every face's labelled superpixels. Superpixels without a 70 %
// label count nowhere. Folds over the training pictures (the fold report's
// random-field lines; mean skin / hair IoU, pictures without any skin
// found, of 65): with the class weights alone on the capped draw, hair
// outweighed skin about twelve times and the logistic seldom said skin
// (fast 0.467 / 0.248, 25; best 0.643 / 0.312, 12); weighted for the draw
// 0.870 / 0.376 and 0.891 / 0.419, none. The candidates below 1 change
// little on the folds (fast from 1 up only: 0.871 / 0.377), but both
// installed weights come out at 0.707. These figures came from folds by
// picture index, which put every lfw person's crops in every fold.
// The regions (responses followed by the region vector, features mode 3)
// did worse on the folds (best 0.869 / 0.397 against 0.891 / 0.419).
//
// Folds: four, over pictures, whole groups to a fold (TrainingFolds: one
// person's crops in one folder make a group). The out-of-fold responses
// the joint forests and the random field learn from, and every figure of
// the fold report, are then from forests that never saw that person.
//
// Written: cfg_fast.xml (fewer superpixels and features, fewer trees),
// cfg_best1.xml and cfg_best2.xml (the full region vector), each with its
// crf section naming crf_fast.xml or crf_best.xml, the trees, the two
// random-field models and manifest.txt (name, size, SHA-256). Everything goes to a scratch folder
// first, which replaces shf/ last, so a failure installs nothing. Beside it
// shf_check/ receives, for the checks of the conversion, each best skin
// tree as OpenCV saved it and 1,000 rows of superpixels that no tree saw
// (those without a 70 % label).
//
// Every draw is seeded per tree, and each tree's training reads only its own
// rows, so the bytes written do not depend on the number of threads.
#include "HLXVisionLib/InputOutput/VFileManifest.h"
#include "SkinHairFinder/Segmentation/AllFeaturesExtractor.h"
#include "SkinHairFinder/Segmentation/CommonUtils.h"
#include "SkinHairFinder/Segmentation/CompressedTree.h"
#include "SkinHairFinder/Segmentation/CrfModelFit.h"
#include "SkinHairFinder/Segmentation/CrfSegmentator.h"
#include "SkinHairFinder/Segmentation/ForestRoutines.h"
#include "SkinHairFinder/Segmentation/SegmentationConfig.h"
#include "SkinHairFinder/Segmentation/SegmentationPipelines.h"
#include "SkinHairFinder/Segmentation/TrainingFolds.h"
#include "SkinHairFinder/Segmentation/Superpixels.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/ml.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace SkinHair;
namespace fs = std::filesystem;

namespace {

constexpr int no_folds = 4;
constexpr int no_check_rows = 1000;
constexpr double eye_distance = 36.0;

// One configuration's settings: the features' XML text and the forests'.
struct Setting
{
    std::string name;        // cfg_<name>.xml, trees <name>_...
    int clusters = 0;        // superpixels of the normalised picture
    bool multiorient = true; // the orientation histograms in the region vector
    int no_trees = 0;        // per class and forest
    int max_depth = 0;
    int min_samples = 0;
    double fg_skip = 0.0, bg_skip = 0.0;
    // How far the skip rates even a class out against the rest: 1 draws
    // them in equal numbers, 0 keeps every row.
    double balance = 1.0;
    // With per_label the rest's rows come in equal shares from each of the
    // other two labels (as far as a label has rows), so that background is
    // not drowned by the far more plentiful skin in the hair forest's draw.
    bool per_label = false;
    double majority = 0.7;  // the share of a superpixel its label must cover
    // The joint forests' balance (negative: the class forests' balance).
    double joint_balance = -1.0;
    // The random field's feature rows: 2 the forest responses, 3 the
    // responses followed by the region vector.
    int crf_mode = 2;
    // The forests draw a face's rows at the rate (pictures in its group) to
    // the power -group_power, so one person's many crops weigh less against
    // the photographs of one each (0: every face alike).
    double group_power = 0.0;
    std::array<double, 4> label_skip{0, 0, 0, 0};  // the rate per label, as drawn
};

std::string features_xml(const Setting& s)
{
    std::ostringstream x;
    x << "<features>\n"
      << "  <normalization_eyes_dist>" << eye_distance << "</normalization_eyes_dist>\n"
      << "  <include_color_rgb>1</include_color_rgb>\n  <include_color_hsv>1</include_color_hsv>\n"
      << "  <include_color_lab>1</include_color_lab>\n  <include_dist>1</include_dist>\n"
      << "  <include_spectro>0</include_spectro>\n  <include_lbp>1</include_lbp>\n"
      << "  <include_multiorient>" << (s.multiorient ? 1 : 0) << "</include_multiorient>\n"
      << "  <include_orientation>0</include_orientation>\n"
      << "  <spectro_h_win_len>16</spectro_h_win_len>\n  <spectro_v_win_len>16</spectro_v_win_len>\n"
      << "  <spectro_h_freq_hi>0.4</spectro_h_freq_hi>\n  <spectro_h_freq_lo>0.1</spectro_h_freq_lo>\n"
      << "  <spectro_v_freq_hi>0.4</spectro_v_freq_hi>\n  <spectro_v_freq_lo>0.1</spectro_v_freq_lo>\n"
      << "  <spectro_neighbourhood_file_path>spectro_neighbourhood.txt</spectro_neighbourhood_file_path>\n"
      << "  <orient_gauss_radius>1</orient_gauss_radius>\n"
      << "  <lbp_mapping_type>3</lbp_mapping_type>\n  <lbp_sample_num>8</lbp_sample_num>\n"
      << "  <lbp_sign_threshold>-0.5</lbp_sign_threshold>\n  <lbp_radius>1</lbp_radius>\n"
      << "  <lbp_multiscale_rad0>1</lbp_multiscale_rad0>\n  <lbp_multiscale_rad_mult>1</lbp_multiscale_rad_mult>\n"
      << "  <lbp_multiscale_rad_num>1</lbp_multiscale_rad_num>\n"
      << "  <local_hist_radius>3</local_hist_radius>\n  <local_hist_radius_skin>3</local_hist_radius_skin>\n"
      << "  <var_num_bins>8</var_num_bins>\n  <lbp_features_type>0</lbp_features_type>\n"
      << "  <multiorient_first_blur_rad>1</multiorient_first_blur_rad>\n"
      << "  <multiorient_first_step>1</multiorient_first_step>\n"
      << "  <multiorient_num_levels>3</multiorient_num_levels>\n"
      << "  <multiorient_level_blur_rad>1</multiorient_level_blur_rad>\n"
      << "  <multiorient_window_rad>2</multiorient_window_rad>\n"
      << "  <multiorient_region_level_bins>8</multiorient_region_level_bins>\n"
      << "  <spx_cluster_count>" << s.clusters << "</spx_cluster_count>\n"
      << "  <spx_compactness>0.1</spx_compactness>\n  <spx_iters>5</spx_iters>\n"
      << "  <joint_num_iters>1</joint_num_iters>\n"
      << "</features>\n";
    return x.str();
}

std::string tree_xml(const Setting& s, const Setting& hair)
{
    std::ostringstream x;
    x << "<!-- skip rates per label (background, skin, hair): skin forest " << s.label_skip[1] << " "
      << s.label_skip[2] << " " << s.label_skip[3] << ", hair forest " << hair.label_skip[1] << " "
      << hair.label_skip[2] << " " << hair.label_skip[3] << " -->\n"
      << "<!-- hair forest: fg_skip " << hair.fg_skip << ", bg_skip " << hair.bg_skip << " -->\n"
      << "<tree>\n  <fg_skip>" << s.fg_skip << "</fg_skip>\n  <bg_skip>" << s.bg_skip << "</bg_skip>\n"
      << "  <max_depth>" << s.max_depth << "</max_depth>\n  <min_sample_count>" << s.min_samples
      << "</min_sample_count>\n  <cv_folds>0</cv_folds>\n  <is_regress>1</is_regress>\n</tree>\n";
    return x.str();
}

std::string tree_name(const Setting& s, bool joint, int c, int t)
{
    return s.name + (joint ? "_joint" : "") + (c == 0 ? "_skin_" : "_hair_") + std::to_string(t) + ".bin";
}

std::string lists_xml(const Setting& s, bool joint, int no_trees)
{
    std::ostringstream x;
    x << (joint ? "<tree_models_joint>\n" : "<tree_models>\n");
    for (int c = 0; c < 2; ++c) {
        x << (c == 0 ? "  <skin>\n" : "  <hair>\n");
        for (int t = 0; t < no_trees; ++t)
            x << "    <tree>" << tree_name(s, joint, c, t) << "</tree>\n";
        x << (c == 0 ? "  </skin>\n" : "  </hair>\n");
    }
    x << (joint ? "</tree_models_joint>\n" : "</tree_models>\n");
    return x.str();
}

struct Face
{
    std::string picture;
    cv::Point2d right_eye, left_eye;
};

// The superpixels of one face: region rows, 70 % labels (-1 none) and
// sorted neighbours.
struct FaceRows
{
    int picture = 0;
    size_t face = 0;  // in eyes.txt's order
    std::vector<std::vector<float>> rows;
    std::vector<int> labels;
    std::vector<int> left_out;  // per label, the superpixels it leads without 70 %
    std::vector<std::vector<int>> neighbours;
    cv::Mat_<int> spx;
    std::vector<cv::Rect> boxes;
    double keep = 1.0;  // the share of its rows the forests may draw (see Setting::group_power)
};

// The head region the finder sees of one face: 4 eye distances either side
// of the eye midpoint and above it, 5 below.
cv::Rect head_region(const Face& f, cv::Size size)
{
    const cv::Point2d mid = 0.5 * (f.right_eye + f.left_eye);
    const double d = cv::norm(f.left_eye - f.right_eye);
    const cv::Rect r(cv::Point(int(std::floor(mid.x - 4 * d)), int(std::floor(mid.y - 4 * d))),
                     cv::Point(int(std::ceil(mid.x + 4 * d)), int(std::ceil(mid.y + 5 * d))));
    return r & cv::Rect(cv::Point(0, 0), size);
}

bool face_rows(FaceRows* out, const cv::Mat& picture, const cv::Mat& labels, const Face& face,
               const FeatureParams& params, double majority)
{
    const cv::Rect region = head_region(face, picture.size());
    const cv::Mat crop = picture(region), crop_labels = labels(region);
    const cv::Point eye1(int(face.right_eye.x) - region.x, int(face.right_eye.y) - region.y);
    const cv::Point eye2(int(face.left_eye.x) - region.x, int(face.left_eye.y) - region.y);
    if (eye1 == eye2)
        return false;
    cv::Mat norm, norm_labels;
    cv::Point ref;
    normalize_face_resize(norm, ref, crop, eye1, eye2, params.normalization_eyes_dist);
    cv::resize(crop_labels, norm_labels, norm.size(), 0, 0, cv::INTER_NEAREST);
    const double n = double(norm.rows) * norm.cols;
    const int r = std::max(1, int(std::sqrt(2.0 * n / (3.0 * params.spx_cluster_count * 1.7320508075688772))));
    if (norm.rows <= r || norm.cols <= r)
        return false;
    cv::Mat bgra, fimage;
    cv::cvtColor(norm, bgra, cv::COLOR_BGR2BGRA);
    bgra.convertTo(fimage, CV_32FC4, 0.00392156862745098, 0);
    SpImage view;
    view.data = fimage.ptr<float>();
    view.H = uint64_t(fimage.rows);
    view.W = uint64_t(fimage.cols);
    view.stride = fimage.step;
    out->spx.create(norm.rows, norm.cols);
    uint64_t count = 0;
    sp_find(view, r, out->spx.ptr<int>(), &count, params.spx_iters, double(params.spx_compactness));
    find_superpixels_boxes(out->spx, int(count), out->boxes);
    const AllFeaturesExtractor extractor(norm, params, ref, true);
    if (!extract_spx_features(out->rows, extractor, out->spx, out->boxes))
        return false;
    std::vector<std::array<int, 4>> votes(count, std::array<int, 4>{0, 0, 0, 0});
    for (int y = 0; y < norm.rows; ++y)
        for (int x = 0; x < norm.cols; ++x)
            ++votes[size_t(out->spx(y, x))][norm_labels.at<unsigned char>(y, x) & 3];
    out->labels.assign(count, -1);
    out->left_out.assign(4, 0);
    for (size_t s = 0; s < count; ++s) {
        const int total = votes[s][0] + votes[s][1] + votes[s][2] + votes[s][3];
        for (int l = 1; l < 4; ++l)
            if (total > 0 && votes[s][size_t(l)] >= majority * total)
                out->labels[s] = l;
        const auto lead = std::max_element(votes[s].begin() + 1, votes[s].end());
        if (out->labels[s] < 0 && *lead > 0)
            ++out->left_out[size_t(lead - votes[s].begin())];
    }
    std::vector<std::vector<int>> neighbs;
    std::vector<cv::Point> centres;
    std::vector<int> sizes;
    find_spx_neighbs(neighbs, centres, sizes, out->spx, count);
    sort_spx_neighbs(out->neighbours, neighbs, centres, sizes);
    return true;
}

// Training rows of one class: (face, superpixel) pairs and targets.
struct Sample
{
    cv::Mat rows;     // CV_32F
    cv::Mat targets;  // CV_32F 0/1
};

cv::Ptr<cv::ml::RTrees> train_tree(const Sample& sample, const Setting& s, uint64_t seed)
{
    cv::theRNG().state = seed;
    auto model = cv::ml::RTrees::create();
    model->setMaxDepth(s.max_depth);
    model->setMinSampleCount(s.min_samples);
    model->setCVFolds(0);
    model->setUseSurrogates(false);
    model->setRegressionAccuracy(0.0f);
    model->setCalculateVarImportance(false);
    model->setActiveVarCount(std::max(1, int(std::sqrt(double(sample.rows.cols)) * 2)));
    model->setTermCriteria(cv::TermCriteria(cv::TermCriteria::MAX_ITER, 1, 0.0));
    model->train(cv::ml::TrainData::create(sample.rows, cv::ml::ROW_SAMPLE, sample.targets));
    return model;
}

// The one tree of the model in breadth-first 6-byte records.
std::string convert_tree(const cv::Ptr<cv::ml::RTrees>& model)
{
    const std::vector<cv::ml::DTrees::Node>& nodes = model->getNodes();
    const std::vector<cv::ml::DTrees::Split>& splits = model->getSplits();
    std::string bytes;
    std::deque<int> queue{model->getRoots().at(0)};
    while (!queue.empty()) {
        const cv::ml::DTrees::Node& node = nodes.at(size_t(queue.front()));
        queue.pop_front();
        int16_t feature = -1;
        float value = float(node.value);
        if (node.split >= 0) {
            const cv::ml::DTrees::Split& split = splits.at(size_t(node.split));
            feature = int16_t(split.varIdx);
            value = split.c;
            // OpenCV goes left for value <= c, to the right for an inversed
            // split; the file's first child is taken for value <= threshold.
            if (split.inversed) {
                queue.push_back(node.right);
                queue.push_back(node.left);
            } else {
                queue.push_back(node.left);
                queue.push_back(node.right);
            }
        }
        char record[6];
        std::memcpy(record, &feature, 2);
        std::memcpy(record + 2, &value, 4);
        bytes.append(record, 6);
    }
    return bytes;
}

// Rows of class c (skin 2, hair 3 against all other labels), each kept at
// its rate, for the faces whose picture passes `use`.
template <typename RowOf>
Sample class_sample(const std::vector<FaceRows>& faces, int label, const Setting& s, uint64_t seed,
                    const std::vector<bool>& use, RowOf row_of)
{
    std::mt19937_64 draw(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    Sample out;
    std::vector<float> targets;
    for (size_t f = 0; f < faces.size(); ++f) {
        if (!use[size_t(faces[f].picture)])
            continue;
        for (size_t j = 0; j < faces[f].labels.size(); ++j) {
            const int l = faces[f].labels[j];
            if (l < 1)
                continue;
            const bool positive = l == label;
            if (unit(draw) < 1.0 - faces[f].keep * (1.0 - s.label_skip[size_t(l)]))
                continue;
            const std::vector<float> row = row_of(f, j);
            out.rows.push_back(cv::Mat(1, int(row.size()), CV_32F, const_cast<float*>(row.data())).clone());
            targets.push_back(positive ? 1.0f : 0.0f);
        }
    }
    out.targets = cv::Mat(targets, true);
    return out;
}

using Models = std::vector<std::vector<cv::Ptr<cv::ml::RTrees>>>;
using RowOf = std::function<std::vector<float>(int c, size_t f, size_t j)>;

// Trains s.no_trees trees per class (with that class's skip rates) on the
// faces whose picture passes use.
Models train_forest(const std::vector<FaceRows>& faces, const std::array<Setting, 2>& classes, uint64_t seed,
                    const std::vector<bool>& use, const RowOf& row_of)
{
    const Setting& s = classes[0];
    Models out(2, std::vector<cv::Ptr<cv::ml::RTrees>>(size_t(s.no_trees)));
    const int jobs = 2 * s.no_trees;
#pragma omp parallel for schedule(dynamic)
    for (int k = 0; k < jobs; ++k) {
        const int c = k / s.no_trees, t = k % s.no_trees;
        const uint64_t tree_seed = seed * 1000003ULL + uint64_t(k) * 7919ULL + 17ULL;
        const Sample sample = class_sample(faces, c + 2, classes[size_t(c)], tree_seed, use,
                                           [&](size_t f, size_t j) { return row_of(c, f, j); });
        out[size_t(c)][size_t(t)] = train_tree(sample, s, tree_seed);
    }
    return out;
}

forest to_forest(const std::vector<std::vector<cv::Ptr<cv::ml::RTrees>>>& models, const fs::path& scratch)
{
    forest out(2);
    const fs::path file = scratch / "convert.bin";
    for (size_t c = 0; c < 2; ++c)
        for (const auto& m : models[c]) {
            const std::string bytes = convert_tree(m);
            std::ofstream(file, std::ios::binary) << bytes;
            SpxTree tree;
            load_compressed_tree(tree, file.string());
            out[c].push_back(tree);
        }
    fs::remove(file);
    return out;
}

bool fail(const std::string& text)
{
    std::fprintf(stderr, "shf_train: %s\n", text.c_str());
    return false;
}


bool write_file(const fs::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    return bool(out) || fail("cannot write " + path.string());
}

std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Picture
{
    std::string name;
    cv::Mat bgr, labels;
    cv::Mat judged;  // the labels the fold report judges by (labels unless judge= names others)
    std::string group;  // its group of pictures (TrainingFolds), which never spans two folds
};

std::vector<int> picture_folds(const std::vector<Picture>& pictures)
{
    std::vector<std::string> groups;
    for (const Picture& p : pictures)
        groups.push_back(p.group);
    return TrainingFolds::s_folds(groups, no_folds);
}

bool read_pictures(std::vector<Picture>* out, const std::string& list, const std::string& label_folder,
                   const std::map<std::string, std::string>& roots)
{
    std::ifstream in(list);
    if (!in)
        return fail("cannot read the picture list " + list);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream words(line);
        Picture p;
        std::string root, path;
        if (!(words >> p.name >> root >> path) || roots.count(root) == 0)
            return fail("bad picture line or no folder for its root: " + line);
        const std::string file = roots.at(root) + "/" + path;
        p.group = TrainingFolds::s_group(p.name, root, path);
        p.bgr = cv::imread(file, cv::IMREAD_COLOR);
        if (p.bgr.empty())
            return fail("cannot read the picture " + file);
        const std::string label_file = label_folder + "/" + p.name + ".png";
        p.labels = cv::imread(label_file, cv::IMREAD_UNCHANGED);
        if (p.labels.empty() || p.labels.type() != CV_8UC1 || p.labels.size() != p.bgr.size())
            return fail("the label file " + label_file + " is unreadable or not one byte per pixel of its picture");
        p.judged = p.labels;
        if (roots.count("judge")) {
            const std::string judge_file = roots.at("judge") + "/" + p.name + ".png";
            p.judged = cv::imread(judge_file, cv::IMREAD_UNCHANGED);
            if (p.judged.empty() || p.judged.type() != CV_8UC1 || p.judged.size() != p.bgr.size())
                return fail("the label file " + judge_file + " is unreadable or not one byte per pixel of its picture");
        }
        out->push_back(p);
    }
    return !out->empty() || fail("no pictures in " + list);
}

bool read_faces(std::vector<Face>* out, const std::string& path)
{
    std::ifstream in(path);
    if (!in)
        return fail("cannot read " + path);
    Face f;
    while (in >> f.picture >> f.right_eye.x >> f.right_eye.y >> f.left_eye.x >> f.left_eye.y)
        out->push_back(f);
    return (in.eof() && !out->empty()) || fail("bad or no face lines in " + path);
}

// The joint row of class c: own response, the six neighbours', the region vector.
std::vector<float> joint_row(const FaceRows& face, const std::vector<std::vector<float>>& responses, int c, size_t j)
{
    std::vector<float> row{responses[j][size_t(c)]};
    for (int n : face.neighbours[j])
        row.push_back(responses[size_t(n)][size_t(c)]);
    row.insert(row.end(), face.rows[j].begin(), face.rows[j].end());
    return row;
}

constexpr int crf_samples_per_class = 1000;
std::string crf_xml(const Setting& s, const std::array<double, 3>& skip)
{
    std::ostringstream x;
    x << "<crf>\n  <features_mode>" << s.crf_mode << "</features_mode>\n"
      << "  <bg_skip>" << skip[0] << "</bg_skip>\n  <skin_skip>" << skip[1] << "</skin_skip>\n"
      << "  <hair_skip>" << skip[2] << "</hair_skip>\n"
      << "  <max_samples_per_class>" << crf_samples_per_class << "</max_samples_per_class>\n"
      << "  <model_file>crf_" << s.name << ".xml</model_file>\n"
      << "  <do_features_whitening>1</do_features_whitening>\n  <inverse_class_weights>1</inverse_class_weights>\n"
      << "  <cv_weighted_error>1</cv_weighted_error>\n</crf>\n";
    return x.str();
}

using CrfRows = std::vector<std::vector<std::vector<double>>>;

// The random field's feature rows of one face from class forests, as the
// finder makes them for features mode 2 (the responses, background
// first, in doubles) or 3 (the responses in floats, then the region vector).
void crf_rows_of(std::vector<std::vector<double>>* out, const FaceRows& face, const forest& trees, int mode)
{
    if (mode == 2) {
        classify_spx_features(*out, face.rows, trees, 1);
        return;
    }
    std::vector<std::vector<float>> q;
    classify_spx_features(q, face.rows, trees, 1);
    out->assign(q.size(), {});
    for (size_t j = 0; j < q.size(); ++j) {
        (*out)[j].assign(q[j].begin(), q[j].end());
        (*out)[j].insert((*out)[j].end(), face.rows[j].begin(), face.rows[j].end());
    }
}

// The random field fitted to the faces whose picture passes `use`, from
// their out-of-fold rows (crf_rows[f][j], see crf_rows_of) and classes (0 background, 1 skin, 2 hair, -1 none); the other faces
// count nowhere (see CrfModelFit). skip gets the skip rates used. With log
// the draw, the unary's confusion and each candidate's error go to stderr.
bool fit_crf(CrfSegmentator& model, std::array<double, 3>* skip, const std::vector<FaceRows>& faces,
             const CrfRows& crf_rows, const std::vector<bool>& use, int mode, bool log)
{
    CrfModelFit::Faces fit;
    fit.rows.resize(faces.size());
    fit.classes.resize(faces.size());
    fit.neighbours.resize(faces.size());
    for (size_t f = 0; f < faces.size(); ++f) {
        if (!use[size_t(faces[f].picture)])
            continue;  // left empty
        for (int l : faces[f].labels)
            fit.classes[f].push_back(l > 0 ? l - 1 : -1);
        fit.rows[f] = crf_rows[f];
        fit.neighbours[f] = faces[f].neighbours;
    }
    model.crf_params.features_mode = mode;
    if (!CrfModelFit::s_fit(model, fit, crf_samples_per_class, 1, log))
        return fail("the random field could not be fitted");
    for (size_t c = 0; c < 3; ++c)
        (*skip)[c] = double(model.crf_params.class_skip[c]);
    return true;
}

// The random field of one setting on every face, written to path.
bool train_crf(const FeatureParams& params, const std::vector<FaceRows>& faces, const CrfRows& crf_rows,
               size_t no_pictures, int mode, const fs::path& path, std::array<double, 3>* skip)
{
    CrfSegmentator model(params, CrfParams(), forest(2), forest(2));
    if (!fit_crf(model, skip, faces, crf_rows, std::vector<bool>(no_pictures, true), mode, true))
        return false;
    return model.write(path.string()) || fail("cannot write " + path.string());
}

// The head box the finder's overlaps are judged in: 2.5 eye distances
// either side of the eye midpoint, 3 above and 3.5 below.
cv::Rect judged_box(const Face& f, cv::Size size)
{
    const cv::Point2d mid = 0.5 * (f.right_eye + f.left_eye);
    const double d = cv::norm(f.left_eye - f.right_eye);
    const cv::Rect r(cv::Point(int(std::floor(mid.x - 2.5 * d)), int(std::floor(mid.y - 3 * d))),
                     cv::Point(int(std::ceil(mid.x + 2.5 * d)), int(std::ceil(mid.y + 3.5 * d))));
    return r & cv::Rect(cv::Point(0, 0), size);
}

// Class forests' and joint forests' out-of-fold responses on faces.
// responses[f] is filled for the faces whose picture passes `target`, from
// forests trained on the pictures that pass `train`.
// crf_rows, when not null, gets the random field's rows of the same forests
// (crf_rows_of, classes[0].crf_mode).
void fold_responses(std::vector<std::vector<std::vector<float>>>* responses, const std::vector<FaceRows>& rows,
                    const std::array<Setting, 2>& classes, uint64_t seed, const std::vector<bool>& train,
                    const std::vector<bool>& target, const fs::path& scratch, CrfRows* crf_rows = nullptr)
{
    const RowOf plain = [&](int, size_t f, size_t j) { return rows[f].rows[j]; };
    const forest fold = to_forest(train_forest(rows, classes, seed, train, plain), scratch);
    for (size_t f = 0; f < rows.size(); ++f)
        if (target[size_t(rows[f].picture)]) {
            classify_spx_features((*responses)[f], rows[f].rows, fold, 0);
            if (crf_rows)
                crf_rows_of(&(*crf_rows)[f], rows[f], fold, classes[0].crf_mode);
        }
}

// The settings' figures over folds of the training pictures, printed, with
// nothing installed: per fold the class forests learn from the other
// folds, the joint forests from those folds' responses out of inner folds;
// the finder's joint pipeline then runs on the fold's faces. Printed: the
// superpixels' confusion (labels by the largest class response), hair
// recall and precision per picture, and the pixel overlaps of the maps cut
// at 128 with the known labels inside each face's head box; beside them a
// plain nearest-neighbour vote (k = 15 on standardised region vectors) of
// hair against background, to show what the region vectors can tell apart.
// The random field of each fold is fitted like the installed one, to the
// inner folds' responses, and runs with the fold's class forests; printed
// per picture and per fold with its unary terms alone beside it, and how
// many pictures it finds no skin on.
bool fold_report(const std::array<Setting, 2>& classes, const std::array<Setting, 2>& joint_classes,
                 const std::vector<FaceRows>& rows,
                 const std::vector<Picture>& pictures, const std::vector<Face>& faces, const FeatureParams& params,
                 const fs::path& scratch)
{
    const size_t P = pictures.size();
    const std::vector<int> fold_of = picture_folds(pictures);
    std::vector<std::vector<std::vector<float>>> outer(rows.size());
    std::array<std::array<double, 4>, 4> confusion{};
    // The random field's pixel overlaps (skin_said: the skin it finds in
    // the head boxes, known label or not).
    struct Overlaps
    {
        double skin_said = 0, skin_i = 0, skin_u = 0, hair_i = 0, hair_u = 0;
    };
    struct Counts
    {
        double hair_hit = 0, hair_label = 0, hair_said = 0, skin_i = 0, skin_u = 0, hair_i = 0, hair_u = 0;
        double hair_known = 0;  // hair pixels of the judged labels in the head boxes
        Overlaps crf, unary;  // the field, its unary terms alone
    };
    std::array<double, no_folds> crf_weights{};
    std::vector<Counts> per_picture(P);
    double knn_right = 0, knn_total = 0, knn_hair_right = 0, knn_hair = 0;
    for (int k = 0; k < no_folds; ++k) {
        std::vector<bool> use(P), held(P);
        for (size_t i = 0; i < P; ++i) {
            use[i] = fold_of[i] != k;
            held[i] = !use[i];
        }
        fold_responses(&outer, rows, classes, uint64_t(500 + k), use, held, scratch);
        std::vector<std::vector<std::vector<float>>> inner(rows.size());
        CrfRows crf_inner(rows.size());
        for (int m = 0; m < no_folds; ++m) {
            if (m == k)
                continue;
            std::vector<bool> train(P), target(P);
            for (size_t i = 0; i < P; ++i) {
                train[i] = use[i] && fold_of[i] != m;
                target[i] = fold_of[i] == m;
            }
            fold_responses(&inner, rows, classes, uint64_t(600 + 10 * k + m), train, target, scratch, &crf_inner);
        }
        const RowOf plain = [&](int, size_t f, size_t j) { return rows[f].rows[j]; };
        const RowOf joint = [&](int c, size_t f, size_t j) { return joint_row(rows[f], inner[f], c, j); };
        const forest trees = to_forest(train_forest(rows, classes, uint64_t(700 + k), use, plain), scratch);
        const forest joint_trees = to_forest(train_forest(rows, joint_classes, uint64_t(800 + k), use, joint), scratch);
        // The fold's random field, fitted as the installed one is (to the
        // inner folds' responses), run with the fold's class forests.
        CrfSegmentator crf(params, CrfParams(), trees, forest(2));
        std::array<double, 3> crf_skip{0, 0, 0};
        std::fprintf(stderr, "shf_train: fold %d:\n", k);
        if (!fit_crf(crf, &crf_skip, rows, crf_inner, use, classes[0].crf_mode, true))
            return false;
        CrfSegmentator unary_only = crf;
        unary_only.contrastWeight = 0.0;
        crf_weights[size_t(k)] = crf.contrastWeight;

        // The nearest-neighbour check: hair (1) against background (0).
        cv::Mat train_rows, train_targets, test_rows, test_targets;
        for (size_t f = 0; f < rows.size(); ++f)
            for (size_t j = 0; j < rows[f].labels.size(); ++j) {
                const int l = rows[f].labels[j];
                if (l != 1 && l != 3)
                    continue;
                const cv::Mat row(1, int(rows[f].rows[j].size()), CV_32F, const_cast<float*>(rows[f].rows[j].data()));
                (use[size_t(rows[f].picture)] ? train_rows : test_rows).push_back(row.clone());
                (use[size_t(rows[f].picture)] ? train_targets : test_targets).push_back(float(l == 3));
            }
        if (!train_rows.empty() && !test_rows.empty()) {
            cv::Mat mean, deviation;
            cv::reduce(train_rows, mean, 0, cv::REDUCE_AVG);
            cv::Mat centred = train_rows - cv::repeat(mean, train_rows.rows, 1), square;
            cv::reduce(centred.mul(centred), square, 0, cv::REDUCE_AVG);
            cv::sqrt(square + 1e-6, deviation);
            const auto standard = [&](const cv::Mat& m) {
                cv::Mat out = m - cv::repeat(mean, m.rows, 1);
                return cv::Mat(out / cv::repeat(deviation, m.rows, 1));
            };
            auto knn = cv::ml::KNearest::create();
            knn->setDefaultK(15);
            knn->train(standard(train_rows), cv::ml::ROW_SAMPLE, train_targets);
            cv::Mat said;
            knn->findNearest(standard(test_rows), 15, said);
            for (int r = 0; r < test_rows.rows; ++r) {
                const bool right = (said.at<float>(r) > 0.5f) == (test_targets.at<float>(r) > 0.5f);
                knn_right += right;
                knn_total += 1;
                if (test_targets.at<float>(r) > 0.5f) {
                    knn_hair_right += right;
                    knn_hair += 1;
                }
            }
        }

        for (size_t f = 0; f < rows.size(); ++f) {
            if (!held[size_t(rows[f].picture)])
                continue;
            const FaceRows& r = rows[f];
            Counts& n = per_picture[size_t(r.picture)];
            for (size_t j = 0; j < r.labels.size(); ++j) {
                if (r.labels[j] < 1)
                    continue;
                const std::vector<float>& q = outer[f][j];  // skin, hair, background
                const int said = q[2] >= q[0] && q[2] >= q[1] ? 1 : (q[0] >= q[1] ? 2 : 3);
                confusion[size_t(r.labels[j])][size_t(said)] += 1;
                n.hair_label += r.labels[j] == 3;
                n.hair_said += said == 3;
                n.hair_hit += r.labels[j] == 3 && said == 3;
            }
            const Face& face = faces[r.face];
            const Picture& p = pictures[size_t(r.picture)];
            const cv::Rect region = head_region(face, p.bgr.size());
            const cv::Point e1(int(face.right_eye.x - region.x), int(face.right_eye.y - region.y));
            const cv::Point e2(int(face.left_eye.x - region.x), int(face.left_eye.y - region.y));
            cv::Mat skin, hair;
            if (!segment_image_forest_spx_joint(skin, hair, p.bgr(region).clone(), e1, e2, params, trees, joint_trees,
                                                params.joint_num_iters, 0))
                continue;
            cv::Mat skin_all = cv::Mat::zeros(p.bgr.size(), CV_8UC1), hair_all = skin_all.clone();
            skin.copyTo(skin_all(region));
            hair.copyTo(hair_all(region));
            const cv::Rect box = judged_box(face, p.bgr.size());
            const cv::Mat known = p.judged(box) > 0, skin_said = (skin_all(box) >= 128) & known,
                          hair_said = (hair_all(box) >= 128) & known;
            const cv::Mat skin_true = p.judged(box) == 2, hair_true = p.judged(box) == 3;
            n.skin_i += cv::countNonZero(skin_said & skin_true);
            n.skin_u += cv::countNonZero(skin_said | skin_true);
            n.hair_i += cv::countNonZero(hair_said & hair_true);
            n.hair_known += cv::countNonZero(hair_true);
            n.hair_u += cv::countNonZero(hair_said | hair_true);
            for (int u = 0; u < 2; ++u) {
                cv::Mat crf_skin, crf_hair;
                if (!segment_image_forest_spx_crf(crf_skin, crf_hair, p.bgr(region).clone(), e1, e2, params,
                                                  u == 0 ? crf : unary_only, 0))
                    continue;
                skin_all.setTo(0);
                hair_all.setTo(0);
                crf_skin.copyTo(skin_all(region));
                crf_hair.copyTo(hair_all(region));
                const cv::Mat crf_skin_said = (skin_all(box) >= 128) & known,
                              crf_hair_said = (hair_all(box) >= 128) & known;
                Overlaps& o = u == 0 ? n.crf : n.unary;
                o.skin_said += cv::countNonZero(skin_all(box) >= 128);
                o.skin_i += cv::countNonZero(crf_skin_said & skin_true);
                o.skin_u += cv::countNonZero(crf_skin_said | skin_true);
                o.hair_i += cv::countNonZero(crf_hair_said & hair_true);
                o.hair_u += cv::countNonZero(crf_hair_said | hair_true);
            }
        }
    }
    const char* names[4] = {"unknown", "background", "skin", "hair"};
    std::array<double, 4> left_out{0, 0, 0, 0};
    for (const FaceRows& r : rows)
        for (size_t l = 1; l < 4; ++l)
            left_out[l] += r.left_out[l];
    std::printf("superpixels without a 70 %% label, by their largest known label: background %.0f, skin %.0f, "
                "hair %.0f\n", left_out[1], left_out[2], left_out[3]);
    std::printf("superpixels, out of fold (rows the label, columns the largest response):\n");
    for (int l = 1; l < 4; ++l)
        std::printf("  %-10s %8.0f %8.0f %8.0f\n", names[l], confusion[size_t(l)][1], confusion[size_t(l)][2],
                    confusion[size_t(l)][3]);
    double skin_sum = 0, hair_sum = 0, counted = 0, hair_counted = 0;
    for (size_t i = 0; i < P; ++i) {
        const Counts& n = per_picture[i];
        if (n.skin_u <= 0 && n.hair_u <= 0)
            continue;
        const double skin_iou = n.skin_u > 0 ? n.skin_i / n.skin_u : 1.0, hair_iou = n.hair_u > 0 ? n.hair_i / n.hair_u : 1.0;
        std::printf("%-32s hair recall %.3f precision %.3f (%5.0f labelled)  skin IoU %.3f  hair IoU %.3f\n",
                    pictures[i].name.c_str(), n.hair_label > 0 ? n.hair_hit / n.hair_label : 0.0,
                    n.hair_said > 0 ? n.hair_hit / n.hair_said : 0.0, n.hair_label, skin_iou, hair_iou);
        skin_sum += skin_iou;
        counted += 1;
        if (n.hair_known > 0) {
            hair_sum += hair_iou;
            hair_counted += 1;
        }
    }
    std::printf("folds: mean skin IoU %.3f over %.0f pictures, mean hair IoU %.3f over %.0f with hair in the head boxes\n",
                skin_sum / std::max(1.0, counted), counted, hair_sum / std::max(1.0, hair_counted), hair_counted);
    // The random field per picture and per fold (picture_folds);
    // "no skin": none found in the head boxes of
    // a picture with skin labels there.
    struct Means
    {
        double skin = 0, hair = 0, pictures = 0, hair_pictures = 0, no_skin = 0;
        void add(const Overlaps& o, bool has_hair)
        {
            skin += o.skin_u > 0 ? o.skin_i / o.skin_u : 1.0;
            pictures += 1;
            if (has_hair) {
                hair += o.hair_u > 0 ? o.hair_i / o.hair_u : 1.0;
                hair_pictures += 1;
            }
            no_skin += o.skin_said <= 0 && o.skin_u > 0;
        }
        void print(const char* what) const
        {
            std::printf("%s: mean skin IoU %.3f, mean hair IoU %.3f, no skin on %.0f of %.0f pictures\n", what,
                        skin / std::max(1.0, pictures), hair / std::max(1.0, hair_pictures), no_skin, pictures);
        }
    };
    std::array<Means, no_folds> crf_folds{}, unary_folds{};
    Means crf_all, unary_all;
    for (size_t i = 0; i < P; ++i) {
        const Counts& n = per_picture[i];
        if (n.skin_u <= 0 && n.hair_u <= 0)
            continue;
        const auto iou = [](double a, double b) { return b > 0 ? a / b : 1.0; };
        std::printf("%-32s random field skin IoU %.3f hair IoU %.3f%s (unary alone %.3f / %.3f%s)\n",
                    pictures[i].name.c_str(), iou(n.crf.skin_i, n.crf.skin_u), iou(n.crf.hair_i, n.crf.hair_u),
                    n.crf.skin_said <= 0 && n.crf.skin_u > 0 ? ", no skin" : "", iou(n.unary.skin_i, n.unary.skin_u),
                    iou(n.unary.hair_i, n.unary.hair_u), n.unary.skin_said <= 0 && n.unary.skin_u > 0 ? ", no skin" : "");
        const bool has_hair = n.hair_known > 0;
        crf_folds[size_t(fold_of[i])].add(n.crf, has_hair);
        unary_folds[size_t(fold_of[i])].add(n.unary, has_hair);
        crf_all.add(n.crf, has_hair);
        unary_all.add(n.unary, has_hair);
    }
    for (int k = 0; k < no_folds; ++k) {
        const std::string fold = "fold " + std::to_string(k);
        crf_folds[size_t(k)].print((fold + ", random field (contrast weight " +
                                    std::to_string(crf_weights[size_t(k)]) + ")").c_str());
        unary_folds[size_t(k)].print((fold + ", unary terms alone").c_str());
    }
    crf_all.print("folds, random field");
    unary_all.print("folds, unary terms alone");
    // The same with each group of pictures (one person's crops, or one
    // photograph) counted once: the mean over groups of their pictures' mean,
    // nearer to what a new person on a new photograph gets than the mean over
    // pictures, of which one person's crops make a sixth.
    {
        std::map<std::string, std::array<double, 8>> by_group;  // sums: joint skin, n, hair, n; field the same
        const auto iou = [](double a, double b) { return b > 0 ? a / b : 1.0; };
        for (size_t i = 0; i < P; ++i) {
            const Counts& n = per_picture[i];
            if (n.skin_u <= 0 && n.hair_u <= 0)
                continue;
            std::array<double, 8>& g = by_group[pictures[i].group];
            const bool has_hair = n.hair_known > 0;
            g[0] += iou(n.skin_i, n.skin_u);
            g[1] += 1;
            g[2] += has_hair ? iou(n.hair_i, n.hair_u) : 0.0;
            g[3] += has_hair;
            g[4] += iou(n.crf.skin_i, n.crf.skin_u);
            g[5] += 1;
            g[6] += has_hair ? iou(n.crf.hair_i, n.crf.hair_u) : 0.0;
            g[7] += has_hair;
        }
        std::array<double, 8> mean{};  // sums of group means and their counts
        for (const auto& entry : by_group)
            for (size_t q = 0; q < 8; q += 2)
                if (entry.second[q + 1] > 0) {
                    mean[q] += entry.second[q] / entry.second[q + 1];
                    mean[q + 1] += 1;
                }
        std::printf("folds by group (%zu groups): joint mean skin IoU %.3f, mean hair IoU %.3f (%.0f groups); "
                    "random field %.3f, %.3f\n",
                    by_group.size(), mean[0] / std::max(1.0, mean[1]), mean[2] / std::max(1.0, mean[3]), mean[3],
                    mean[4] / std::max(1.0, mean[5]), mean[6] / std::max(1.0, mean[7]));
    }
    std::printf("nearest neighbours, hair against background: %.3f right, hair %.3f right\n",
                knn_right / std::max(1.0, knn_total), knn_hair_right / std::max(1.0, knn_hair));
    return true;
}

bool train_setting(const Setting& s, const std::vector<Picture>& pictures, const std::vector<Face>& faces,
                   const fs::path& scratch, const fs::path& check, bool report)
{
    const fs::path probe = scratch / ("features_" + s.name + ".xml");
    if (!write_file(probe, features_xml(s)))
        return false;
    FeatureParams params;
    if (parse_feature_params(params, probe.string()) != 0)
        return fail("the written features of " + s.name + " do not parse");
    fs::remove(probe);

    std::map<std::string, int> index;
    for (size_t i = 0; i < pictures.size(); ++i)
        index[pictures[i].name] = int(i);
    std::vector<FaceRows> rows;
    for (const Face& f : faces) {
        if (index.count(f.picture) == 0)
            return fail("eyes.txt names a picture not in the list: " + f.picture);
        FaceRows r;
        r.picture = index[f.picture];
        r.face = size_t(&f - faces.data());
        const Picture& p = pictures[size_t(r.picture)];
        if (face_rows(&r, p.bgr, p.labels, f, params, s.majority))
            rows.push_back(std::move(r));
    }
    size_t labelled = 0;
    for (const FaceRows& r : rows)
        labelled += size_t(std::count_if(r.labels.begin(), r.labels.end(), [](int l) { return l > 0; }));
    std::fprintf(stderr, "shf_train: %s: %zu faces, %zu labelled superpixels\n", s.name.c_str(), rows.size(), labelled);

    // Skip rates that balance each class against the rest, for the class
    // forests and for the joint forests.
    std::map<std::string, int> group_size;
    for (const Picture& p : pictures)
        ++group_size[p.group];
    for (FaceRows& r : rows)
        r.keep = std::pow(double(group_size[pictures[size_t(r.picture)].group]), -s.group_power);
    std::array<double, 4> per{0, 0, 0, 0};  // the rows each label can give, at the faces' rates
    for (const FaceRows& r : rows)
        for (int l : r.labels)
            if (l > 0)
                per[size_t(l)] += r.keep;
    std::array<Setting, 2> classes{s, s}, joint_classes{s, s};
    if (s.joint_balance >= 0)
        joint_classes[0].balance = joint_classes[1].balance = s.joint_balance;
    for (int c = 0; c < 4; ++c) {
        const size_t own = size_t(c % 2 + 2);
        const double positive = per[own], negative = per[1] + per[2] + per[3] - per[own];
        if (positive <= 0 || negative <= 0)
            return fail("no rows of a class or of the rest for " + s.name);
        Setting& k = c < 2 ? classes[size_t(c)] : joint_classes[size_t(c - 2)];
        const double keep = std::pow(positive > negative ? negative / positive : positive / negative, k.balance);
        k.fg_skip = positive > negative ? 1.0 - keep : 0.0;
        k.bg_skip = negative > positive ? 1.0 - keep : 0.0;
        for (size_t l = 1; l < 4; ++l)
            k.label_skip[l] = l == own ? k.fg_skip : k.bg_skip;
        if (s.per_label) {
            // The rest's rows: as many as the class keeps, half from each
            // other label, the share a label cannot fill going to the other.
            const double wanted = positive * (1.0 - k.fg_skip);
            const size_t a = 1, b = own == 2 ? 3 : 2;
            double take_a = std::min(per[a], 0.5 * wanted), take_b = std::min(per[b], wanted - take_a);
            take_a = std::min(per[a], wanted - take_b);
            k.label_skip[a] = per[a] > 0 ? 1.0 - take_a / per[a] : 0.0;
            k.label_skip[b] = per[b] > 0 ? 1.0 - take_b / per[b] : 0.0;
            k.bg_skip = k.label_skip[1];
        }
    }
    if (report)
        return fold_report(classes, joint_classes, rows, pictures, faces, params, scratch);
    const std::string head = features_xml(s) + tree_xml(classes[0], classes[1]);
    const std::vector<bool> all(pictures.size(), true);
    const RowOf plain = [&](int, size_t f, size_t j) { return rows[f].rows[j]; };
    const Models final_models = train_forest(rows, classes, 1, all, plain);

    // Responses of every face from the forests of the other folds.
    const std::vector<int> fold_of = picture_folds(pictures);
    std::vector<std::vector<std::vector<float>>> responses(rows.size());
    std::vector<std::vector<std::vector<double>>> crf_rows(rows.size());
    for (int k = 0; k < no_folds; ++k) {
        std::vector<bool> use(pictures.size());
        for (size_t i = 0; i < pictures.size(); ++i)
            use[i] = fold_of[i] != k;
        const forest fold = to_forest(train_forest(rows, classes, uint64_t(100 + k), use, plain), scratch);
        for (size_t f = 0; f < rows.size(); ++f)
            if (!use[size_t(rows[f].picture)]) {
                classify_spx_features(responses[f], rows[f].rows, fold, 0);
                crf_rows_of(&crf_rows[f], rows[f], fold, s.crf_mode);
            }
    }
    const RowOf joint = [&](int c, size_t f, size_t j) { return joint_row(rows[f], responses[f], c, j); };
    const Models joint_models = train_forest(rows, joint_classes, 2, all, joint);

    for (int c = 0; c < 2; ++c)
        for (int t = 0; t < s.no_trees; ++t)
            if (!write_file(scratch / tree_name(s, false, c, t), convert_tree(final_models[size_t(c)][size_t(t)])) ||
                !write_file(scratch / tree_name(s, true, c, t), convert_tree(joint_models[size_t(c)][size_t(t)])))
                return false;
    std::array<double, 3> crf_skip{0, 0, 0};
    if (!train_crf(params, rows, crf_rows, pictures.size(), s.crf_mode, scratch / ("crf_" + s.name + ".xml"), &crf_skip))
        return false;
    const std::string lists = crf_xml(s, crf_skip) + lists_xml(s, false, s.no_trees) + lists_xml(s, true, s.no_trees);
    const std::vector<std::string> names =
        s.name == "fast" ? std::vector<std::string>{"cfg_fast.xml"} : std::vector<std::string>{"cfg_best1.xml", "cfg_best2.xml"};
    for (const std::string& name : names)
        if (!write_file(scratch / name, head + lists))
            return false;

    if (s.name != "fast")
        return true;
    // The conversion's check data: the skin trees as OpenCV holds them and
    // rows of superpixels without a label, which no tree saw.
    for (int t = 0; t < s.no_trees; ++t)
        final_models[0][size_t(t)]->save((check / ("fast_skin_" + std::to_string(t) + ".yml")).string());
    std::vector<float> flat;
    int cols = 0, no_rows = 0;
    for (size_t f = 0; f < rows.size() && no_rows < no_check_rows; ++f)
        for (size_t j = 0; j < rows[f].labels.size() && no_rows < no_check_rows; ++j)
            if (rows[f].labels[j] < 0) {
                cols = int(rows[f].rows[j].size());
                flat.insert(flat.end(), rows[f].rows[j].begin(), rows[f].rows[j].end());
                ++no_rows;
            }
    std::string bytes(reinterpret_cast<const char*>(&no_rows), 4);
    bytes.append(reinterpret_cast<const char*>(&cols), 4);
    bytes.append(reinterpret_cast<const char*>(flat.data()), flat.size() * sizeof(float));
    return write_file(check / "unlabelled_rows.bin", bytes);
}

}  // namespace

int main(int argc, char** argv)
{
    // --folds c,m,t,d,n,b,p,a[,j,r,g]: the figures of one setting (clusters,
    // orientation histograms 0/1, trees, depth, least samples, balance, rest
    // per label 0/1, a label's least share of a superpixel, and optionally
    // the joint forests' balance, the random field's features mode and the
    // group power) over
    // folds of the training pictures, printed; nothing is installed.
    Setting folds{"folds", 0, true, 0, 0, 0};
    bool report = false;
    if (argc > 2 && std::string(argv[1]) == "--folds") {
        int m = 1;
        int per_label = 0;
        char end = 0;
        const int read = std::sscanf(argv[2], "%d,%d,%d,%d,%d,%lf,%d,%lf,%lf,%d,%lf%c", &folds.clusters, &m,
                                     &folds.no_trees, &folds.max_depth, &folds.min_samples, &folds.balance,
                                     &per_label, &folds.majority, &folds.joint_balance, &folds.crf_mode,
                                     &folds.group_power, &end);
        if ((read != 8 && read != 11) || (read == 11 && folds.crf_mode != 2 && folds.crf_mode != 3)) {
            fail("--folds takes clusters,orientation,trees,depth,samples,balance,per-label,majority and "
                 "optionally the joint forests' balance (negative: the same), the random field's features "
                 "mode (2 or 3) and the group power");
            return 2;
        }
        folds.multiorient = m != 0;
        folds.per_label = per_label != 0;
        report = true;
        argc -= 2;
        argv += 2;
    }
    if (argc < 4) {
        std::fprintf(stderr, "usage: shf_train [--folds c,m,t,d,n,b,p,a[,j,r,g]] <data folder> <label folder> <picture list> root=folder...\n");
        return 2;
    }
    std::map<std::string, std::string> roots;
    for (int i = 4; i < argc; ++i) {
        const std::string arg = argv[i];
        const size_t eq = arg.find('=');
        if (eq == std::string::npos) {
            fail("not a root=folder argument: " + arg);
            return 2;
        }
        roots[arg.substr(0, eq)] = arg.substr(eq + 1);
    }
    const fs::path data(argv[1]);
    std::vector<Picture> pictures;
    std::vector<Face> faces;
    if (!read_pictures(&pictures, argv[3], argv[2], roots) || !read_faces(&faces, std::string(argv[2]) + "/eyes.txt"))
        return 1;

    if (report) {
        const fs::path scratch = data / "shf_folds.tmp";
        std::error_code ec;
        fs::create_directories(scratch);
        const bool ok = train_setting(folds, pictures, faces, scratch, scratch, true);
        fs::remove_all(scratch, ec);
        return ok ? 0 : 1;
    }
    const fs::path scratch = data / "shf.tmp", check_scratch = data / "shf_check.tmp";
    std::error_code ec;
    fs::remove_all(scratch, ec);
    fs::remove_all(check_scratch, ec);
    fs::create_directories(scratch);
    fs::create_directories(check_scratch);
    // The fast setting: fewer superpixels, no orientation histograms, fewer
    // and shallower trees; the best: the full region vector. Chosen by
    // --folds over the training pictures (mean skin and hair overlaps of
    // the joint pipeline in the head boxes): skip rates at balance 0.4
    // (fast 0.909 / 0.441; balance 1, each class drawn as often as the
    // rest, 0.903 / 0.377); the best with 16 trees 0.933 / 0.457 (8 trees
    // at balance 1: 0.926 / 0.396; depth 20 with 4 samples 0.934 / 0.437;
    // depth 10 with 16 samples 0.917 / 0.395; a 50 % label share 0.929 /
    // 0.385; the rest drawn per label 0.926 / 0.389). With beards labelled
    // hair (more pictures with hair labels, harder ones) the same settings
    // reach 0.892 / 0.360 and 0.920 / 0.403, and their neighbours no more:
    // balance 0.3 0.900 / 0.368 and 0.921 / 0.403, balance 0.5 0.888 /
    // 0.366 and 0.924 / 0.404, fast with 8 trees 0.905 / 0.380 or depth 12
    // 0.901 / 0.367 (these on the labels before one polygon of bald_guys,
    // where the chosen ones gave 0.899 / 0.380 and 0.911 / 0.412).
    // Those figures came from folds by picture index. With whole groups to
    // a fold, on the labels where clothes beside the face are no longer
    // hair, and with each group counted once (joint skin / hair, random
    // field skin / hair): fast 0.798 / 0.234, 0.751 / 0.297 and best 0.837 /
    // 0.279, 0.768 / 0.306 against their neighbours fast depth 8 with 20
    // samples 0.800 / 0.226, 0.741 / 0.292, balance 0.6 0.784 / 0.260, 0.732
    // / 0.257, 8 trees 0.812 / 0.241, 0.758 / 0.281; best depth 10 with 16
    // samples 0.830 / 0.245, 0.762 / 0.320, balance 0.6 0.839 / 0.276, 0.754
    // / 0.328; faces drawn at (pictures in the group)^-0.5 (fast 0.781 /
    // 0.222, 0.706 / 0.236) or ^-1 (0.769 / 0.224, 0.719 / 0.215): none
    // better on both pipelines, so the settings stay.
    Setting fast{"fast", 600, false, 4, 10, 10};
    Setting best{"best", 1200, true, 16, 14, 8};
    fast.balance = 0.4;
    best.balance = 0.4;
    for (const Setting& s : {fast, best})
        if (!train_setting(s, pictures, faces, scratch, check_scratch, false))
            return 1;

    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(scratch))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    std::string manifest;
    for (const std::string& n : names) {
        const std::string bytes = read_file(scratch / n);
        manifest += n + " " + std::to_string(bytes.size()) + " " + HLXVisionLib::VFileManifest::s_sha256(bytes) + "\n";
    }
    if (!write_file(scratch / HLXVisionLib::VFileManifest::manifest_name, manifest))
        return 1;
    fs::remove_all(data / "shf", ec);
    fs::remove_all(data / "shf_check", ec);
    fs::rename(scratch, data / "shf");
    fs::rename(check_scratch, data / "shf_check");
    std::fprintf(stderr, "shf_train: %zu files installed in %s\n", names.size(), (data / "shf").c_str());
    return 0;
}
