// The finder over a data folder written by the test: init's warnings with
// their sources and lines, the configuration chosen, trees that do not fit
// the region vector; process on the drawn portrait in 8- and 16-bit
// colour and grey (the pipeline's maps for the eyes truncated), from two
// threads at once, and every pixel format and odd size answering maps or
// false; the random field reading its model once in init (every
// configuration), refusing a missing or malformed one, and labelling the
// portrait.
#include "SkinHairFinder/SkinHairFinder.h"
#include "SkinHairFinder/SkinHairFinderImp.h"

#include "SkinHairFinder/Segmentation/SegmentationPipelines.h"
#include "tests/SkinHairFinder/Segmentation/CrfTrainingFixture.h"
#include "tests/SkinHairFinder/Segmentation/PortraitFixture.h"
#include "ZLibrary/Geometry/ZVector2.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include <unistd.h>

using namespace shftest;

namespace {

// The tree's records, breadth first, little-endian.
void write_tree(const std::string& path, const SpxTree& tree)
{
    std::ofstream f(path, std::ios::binary);
    for (const SpxTree::Node& n : tree.inq_nodes()) {
        const int16_t feature = n.feature == SpxTree::k_leaf ? int16_t(-1) : int16_t(n.feature);
        uint32_t bits;
        std::memcpy(&bits, &n.value, 4);
        const unsigned char rec[6] = {uchar(feature & 0xFF), uchar((feature >> 8) & 0xFF), uchar(bits & 0xFF),
                                      uchar((bits >> 8) & 0xFF), uchar((bits >> 16) & 0xFF), uchar(bits >> 24)};
        f.write(reinterpret_cast<const char*>(rec), 6);
    }
}

struct DataFolder {
    std::string path;
    explicit DataFolder()
    {
        char name[] = "/tmp/shf-finder-XXXXXX";
        const char* made = mkdtemp(name);
        path = made ? made : "";
    }
    ~DataFolder()
    {
        if (!path.empty() && std::system(("rm -rf '" + path + "'").c_str()) != 0)
            std::fprintf(stderr, "could not remove %s\n", path.c_str());
    }
    // A configuration of the portrait's settings; `extra` goes inside
    // "features", `rest` after it.
    void write_config(const std::string& name, const std::string& extra, const std::string& rest) const
    {
        std::ofstream f(path + "/" + name);
        // The reader takes a key's first occurrence: the changes come first.
        f << "<features>" << extra << "<normalization_eyes_dist>36</normalization_eyes_dist>"
             "<include_spectro>0</include_spectro><include_orientation>0</include_orientation>"
             "<spectro_h_win_len>16</spectro_h_win_len><spectro_v_win_len>16</spectro_v_win_len>"
             "<spectro_h_freq_hi>0.4</spectro_h_freq_hi><spectro_h_freq_lo>0.1</spectro_h_freq_lo>"
             "<spectro_v_freq_hi>0.4</spectro_v_freq_hi><spectro_v_freq_lo>0.1</spectro_v_freq_lo>"
             "<orient_gauss_radius>1</orient_gauss_radius>"
             "<spectro_neighbourhood_file_path>/nonexistent</spectro_neighbourhood_file_path>"
             "<lbp_mapping_type>3</lbp_mapping_type><lbp_sample_num>8</lbp_sample_num>"
             "<lbp_sign_threshold>-0.5</lbp_sign_threshold><lbp_radius>1</lbp_radius>"
             "<lbp_multiscale_rad0>1</lbp_multiscale_rad0><lbp_multiscale_rad_mult>1</lbp_multiscale_rad_mult>"
             "<lbp_multiscale_rad_num>1</lbp_multiscale_rad_num><local_hist_radius>3</local_hist_radius>"
             "<local_hist_radius_skin>3</local_hist_radius_skin><var_num_bins>8</var_num_bins>"
             "<lbp_features_type>0</lbp_features_type><multiorient_first_blur_rad>1</multiorient_first_blur_rad>"
             "<multiorient_first_step>1</multiorient_first_step><multiorient_num_levels>3</multiorient_num_levels>"
             "<multiorient_level_blur_rad>1</multiorient_level_blur_rad>"
             "<multiorient_window_rad>2</multiorient_window_rad>"
             "<multiorient_region_level_bins>8</multiorient_region_level_bins>"
             "<spx_cluster_count>600</spx_cluster_count>"
          << "</features>" << rest;
    }
    void write_trees() const
    {
        const forest f = portrait_forest();
        write_tree(path + "/skin_0.bin", f[0][0]);
        write_tree(path + "/hair_0.bin", f[1][0]);
        // Joint trees: each class's own response above 0.5.
        write_tree(path + "/joint.bin", node_tree({split(0, 0.5f, 1), leaf(0.0f), leaf(1.0f)}));
    }
};

const char* k_tree_lists =
    "<tree_models><skin><tree>data/skin_0.bin</tree><tree>skin_0.bin</tree></skin>"
    "<hair><tree>hair_0.bin</tree></hair></tree_models>"
    "<tree_models_joint><skin><tree>joint.bin</tree></skin><hair><tree>joint.bin</tree></hair></tree_models_joint>";

// The map of a picture (top row first) in the given format.
ZGeneralPixelMap to_map(const cv::Mat& bgr, zpixelformat_t format)
{
    ZGeneralPixelMap m(bgr.cols, bgr.rows, format);
    for (int r = 0; r < bgr.rows; ++r) {
        unsigned char* row = m.inq_row(bgr.rows - 1 - r);
        for (int x = 0; x < bgr.cols; ++x) {
            const cv::Vec3b p = bgr.at<cv::Vec3b>(r, x);
            const uchar grey = uchar((p[0] + p[1] + p[2]) / 3);
            switch (format) {
            case zpf_y8:
                row[x] = grey;
                break;
            case zpf_y16:
                row[2 * x] = 0x34;
                row[2 * x + 1] = grey;
                break;
            case zpf_bgra8:
                for (int c = 0; c < 3; ++c)
                    row[4 * x + c] = p[c];
                row[4 * x + 3] = 255;
                break;
            case zpf_bgra16:
                for (int c = 0; c < 4; ++c) {
                    row[8 * x + 2 * c] = 0x34;
                    row[8 * x + 2 * c + 1] = c < 3 ? p[c] : 255;
                }
                break;
            default:
                break;
            }
        }
    }
    return m;
}

cv::Mat from_map(const ZGeneralPixelMap& m)
{
    cv::Mat out(m.inq_height(), m.inq_width(), CV_8UC1);
    for (int r = 0; r < out.rows; ++r)
        std::memcpy(out.ptr(r), m.inq_row(out.rows - 1 - r), size_t(out.cols));
    return out;
}

// init with standard output captured.
bool init_capturing(SkinHairFinder& finder, const std::string& folder, int type, int cfg, std::string* printed)
{
    testing::internal::CaptureStdout();
    const bool ok = finder.init(folder.c_str(), SkinHairFinderParams::processtype_t(type),
                                SkinHairFinderParams::processcfg_t(cfg), false);
    *printed = testing::internal::GetCapturedStdout();
    return ok;
}

}  // namespace

TEST(SkinHairFinderInit, WarningsSourcesAndLines)
{
    DataFolder d;
    ASSERT_FALSE(d.path.empty());
    d.write_trees();
    struct Case {
        const char* name;
        const char* extra;  // inside "features"
        std::string rest;
        int type;
        bool ok;
        const char* warning;  // source:line and text, or "" when none
        const char* text;
    };
    const std::string lists = k_tree_lists;
    const std::string no_joint_file = "<tree_models><skin><tree>skin_0.bin</tree></skin><hair><tree>hair_0.bin</tree>"
                                      "</hair></tree_models><tree_models_joint><skin><tree>gone.bin</tree></skin>"
                                      "<hair></hair></tree_models_joint>";
    const std::string no_tree_file = "<tree_models><skin><tree>gone.bin</tree></skin><hair></hair></tree_models>"
                                     "<tree_models_joint><skin></skin><hair></hair></tree_models_joint>";
    const char* features = "SkinHairFinderImp::init(): Error while parsing features options";
    const char* dtree = "SkinHairFinderImp::init(): Failed to load dtree";
    const Case cases[] = {
        {"per superpixel", "", lists, 0, true, "", ""},
        {"joint", "", lists, 1, true, "", ""},
        {"type 0 never reads joint trees", "", no_joint_file, 0, true, "", ""},
        {"missing joint tree", "", no_joint_file, 1, false, "SkinHairFinderImp:116", dtree},
        {"missing tree", "", no_tree_file, 0, false, "SkinHairFinderImp:105", dtree},
        {"random field without its section", "", lists, 2, false, "SkinHairFinderImp:85",
         "SkinHairFinderImp::init(): Error while parsing CRF options!"},
        {"other types run as the random field", "", lists, 7, false, "SkinHairFinderImp:85",
         "Error while parsing CRF options!"},
        {"unconvertible required key", "<var_num_bins>x</var_num_bins>", lists, 0, false, "SkinHairFinderImp:77",
         features},
        {"eye distance", "<normalization_eyes_dist>0</normalization_eyes_dist>", lists, 0, false,
         "SkinHairFinderImp:77", features},
        {"eye distance not finite", "<normalization_eyes_dist>inf</normalization_eyes_dist>", lists, 0, false,
         "SkinHairFinderImp:77", features},
        {"mapping type", "<lbp_mapping_type>4</lbp_mapping_type>", lists, 0, false, "SkinHairFinderImp:77",
         features},
        {"samples above 16", "<lbp_sample_num>17</lbp_sample_num>", lists, 0, false, "SkinHairFinderImp:77",
         features},
        {"no deviation bins", "<var_num_bins>0</var_num_bins>", lists, 0, false, "SkinHairFinderImp:77", features},
        {"no levels", "<multiorient_num_levels>0</multiorient_num_levels>", lists, 0, false,
         "SkinHairFinderImp:77", features},
        {"deviation range", "<var_max_val>0</var_max_val>", lists, 0, false, "SkinHairFinderImp:77", features},
        {"no orientation bins", "<multiorient_region_level_bins>0</multiorient_region_level_bins>", lists, 0,
         false, "SkinHairFinderImp:77", features},
        // 16 orientation bins: the region vector grows to 175, the trees still fit.
        {"wider region vector", "<multiorient_region_level_bins>16</multiorient_region_level_bins>", lists, 1,
         true, "", ""},
        // Without the pyramid the vector is 127 long: index 144 passes it.
        {"tree past the region vector", "<include_multiorient>0</include_multiorient>", lists, 0, false,
         "SkinHairFinderImp:105", dtree},
    };
    for (const Case& c : cases) {
        d.write_config("cfg_fast.xml", c.extra, c.rest);
        SkinHairFinder finder;
        std::string printed;
        EXPECT_EQ(init_capturing(finder, d.path, c.type, 0, &printed), c.ok) << c.name << "\n" << printed;
        EXPECT_EQ(finder.inq_initialised(), c.ok) << c.name;
        EXPECT_EQ(int(finder.inq_process_type()), c.type) << c.name;
        if (c.ok) {
            EXPECT_EQ(printed.find("SkinHairFinderImp"), std::string::npos) << c.name << "\n" << printed;
        } else {
            EXPECT_NE(printed.find(c.warning), std::string::npos) << c.name << "\n" << printed;
            EXPECT_NE(printed.find(c.text), std::string::npos) << c.name << "\n" << printed;
            // One warning.
            EXPECT_EQ(printed.find("Warning", printed.find("Warning") + 1), std::string::npos)
                << c.name << "\n" << printed;
        }
    }
    // The joint trees fit 7 responses plus the region vector: index 157 of 158.
    write_tree(d.path + "/joint.bin", node_tree({split(157, 0.5f, 1), leaf(0.0f), leaf(1.0f)}));
    d.write_config("cfg_fast.xml", "", lists);
    SkinHairFinder finder;
    std::string printed;
    EXPECT_TRUE(init_capturing(finder, d.path, 1, 0, &printed)) << printed;
    write_tree(d.path + "/joint.bin", node_tree({split(158, 0.5f, 1), leaf(0.0f), leaf(1.0f)}));
    EXPECT_FALSE(init_capturing(finder, d.path, 1, 0, &printed));
    EXPECT_NE(printed.find("SkinHairFinderImp:116"), std::string::npos) << printed;
    EXPECT_TRUE(init_capturing(finder, d.path, 0, 0, &printed)) << printed;
}

TEST(SkinHairFinderInit, ConfigurationChoice)
{
    DataFolder d;
    d.write_trees();
    for (int cfg : {0, 1, 2, 3}) {
        d.write_config("cfg_fast.xml", "<var_num_bins>0</var_num_bins>", k_tree_lists);  // refused
        d.write_config("cfg_best1.xml", "<var_num_bins>0</var_num_bins>", k_tree_lists);
        d.write_config("cfg_best2.xml", "<var_num_bins>0</var_num_bins>", k_tree_lists);
        d.write_config(SkinHairFinderParams::inq_config_file_name(SkinHairFinderParams::processcfg_t(cfg)), "",
                       k_tree_lists);
        SkinHairFinder finder;
        std::string printed;
        EXPECT_TRUE(init_capturing(finder, d.path, 0, cfg, &printed)) << cfg << "\n" << printed;
    }
}

TEST(SkinHairFinderInit, RandomFieldReadsItsModelOnce)
{
    DataFolder d;
    d.write_trees();
    CrfSegmentator trained(portrait_params(), portrait_crf_params(2), portrait_forest(), forest(2));
    testing::internal::CaptureStdout();
    const bool trained_ok = train_crf(trained, training_pictures(portrait_params()));
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(trained_ok);
    ASSERT_TRUE(trained.write(d.path + "/crf_model.xml"));
    const std::string crf = "<crf><features_mode>2</features_mode><model_file>data/crf_model.xml</model_file></crf>";
    const char* crf_error = "SkinHairFinderImp::init(): Error while parsing CRF options!";
    const Portrait p = portrait();
    const ZVector2 eyes[2] = {ZVector2(62.9, 90.4), ZVector2(98.2, 90.7)};
    const ZGeneralPixelMap colour = to_map(p.image, zpf_bgra8);
    for (int cfg : {0, 1, 2}) {
        for (const char* name : {"cfg_fast.xml", "cfg_best1.xml", "cfg_best2.xml"})
            d.write_config(name, "<var_num_bins>0</var_num_bins>", k_tree_lists + crf);  // refused
        d.write_config(SkinHairFinderParams::inq_config_file_name(SkinHairFinderParams::processcfg_t(cfg)), "",
                       k_tree_lists + crf);
        SkinHairFinder finder;
        std::string printed;
        ASSERT_TRUE(init_capturing(finder, d.path, 2, cfg, &printed)) << cfg << "\n" << printed;
        EXPECT_EQ(printed.find("Warning"), std::string::npos) << printed;
        ZGeneralPixelMap skin(3, 3, zpf_bgra16), hair(1, 1, zpf_yf);
        // The model is held: removing the file changes nothing.
        ASSERT_EQ(std::rename((d.path + "/crf_model.xml").c_str(), (d.path + "/moved.xml").c_str()), 0);
        ASSERT_TRUE(finder.process(&colour, eyes, &skin, &hair));
        ASSERT_EQ(std::rename((d.path + "/moved.xml").c_str(), (d.path + "/crf_model.xml").c_str()), 0);
        ASSERT_EQ(skin.inq_pixelformat(), zpf_y8);
        ASSERT_EQ(hair.inq_width(), 160);
        EXPECT_GE(iou(from_map(skin), p.skin), 0.85) << cfg;
        EXPECT_GE(iou(from_map(hair), p.hair), 0.7) << cfg;
    }
    // A missing model file, a malformed one, one of another class count.
    struct Case {
        const char* name;
        std::string model;  // written as crf_model.xml, empty: none
    };
    const Case cases[] = {
        {"missing model", ""},
        {"not a model", "<other/>"},
        {"negative contrast weight", "<crf_segmentator contrastWeight='-2' drwnVersion='1.1'/>"},
        {"four classes", "<crf_segmentator contrastWeight='2' drwnVersion='1.1'><unaryModel nFeatures='1' "
                         "nClasses='4' rows='6' encoder='text'>1 2 3 4 5 6</unaryModel></crf_segmentator>"},
        {"no unary model", "<crf_segmentator contrastWeight='2' drwnVersion='1.1'/>"},
    };
    d.write_config("cfg_fast.xml", "", k_tree_lists + crf);
    for (const Case& c : cases) {
        std::remove((d.path + "/crf_model.xml").c_str());
        if (!c.model.empty()) {
            std::ofstream f(d.path + "/crf_model.xml");
            f << c.model;
        }
        SkinHairFinder finder;
        std::string printed;
        const bool ok = init_capturing(finder, d.path, 2, 0, &printed);
        if (std::string(c.name) == "no unary model") {  // loads with a warning, but cannot label
            EXPECT_NE(printed.find("XML is missing the unaryModel"), std::string::npos) << printed;
        }
        EXPECT_FALSE(ok) << c.name;
        EXPECT_NE(printed.find("SkinHairFinderImp:85"), std::string::npos) << c.name << "\n" << printed;
        EXPECT_NE(printed.find(crf_error), std::string::npos) << c.name << "\n" << printed;
    }
}

TEST(SkinHairFinderProcess, PortraitInEveryTakenFormatAndTwoThreads)
{
    DataFolder d;
    d.write_trees();
    d.write_config("cfg_fast.xml", "", k_tree_lists);
    const Portrait p = portrait();
    const ZVector2 eyes[2] = {ZVector2(62.9, 90.4), ZVector2(98.2, 90.7)};
    for (int type : {0, 1}) {
        SkinHairFinder finder;
        std::string printed;
        ASSERT_TRUE(init_capturing(finder, d.path, type, 0, &printed)) << printed;
        ZGeneralPixelMap skin(3, 3, zpf_bgra16), hair(1, 1, zpf_yf);
        const ZGeneralPixelMap colour = to_map(p.image, zpf_bgra8);
        ASSERT_TRUE(finder.process(&colour, eyes, &skin, &hair));
        ASSERT_EQ(skin.inq_pixelformat(), zpf_y8);
        ASSERT_EQ(hair.inq_pixelformat(), zpf_y8);
        ASSERT_EQ(skin.inq_width(), 160);
        ASSERT_EQ(hair.inq_height(), 160);
        const cv::Mat s8 = from_map(skin), h8 = from_map(hair);
        EXPECT_GE(iou(s8, p.skin), 0.85) << type;
        EXPECT_GE(iou(h8, p.hair), 0.7) << type;
        // The pipeline itself on the eyes truncated to (62, 90) and (98, 90).
        FeatureParams params;
        ASSERT_EQ(parse_feature_params(params, d.path + "/cfg_fast.xml"), 0);
        const forest joint = {{node_tree({split(0, 0.5f, 1), leaf(0.0f), leaf(1.0f)})},
                              {node_tree({split(0, 0.5f, 1), leaf(0.0f), leaf(1.0f)})}};
        cv::Mat s_direct, h_direct;
        if (type == 0)
            ASSERT_TRUE(segment_image_forest_spx(s_direct, h_direct, p.image, {62, 90}, {98, 90}, params,
                                                 portrait_forest(), 0));
        else
            ASSERT_TRUE(segment_image_forest_spx_joint(s_direct, h_direct, p.image, {62, 90}, {98, 90}, params,
                                                       portrait_forest(), joint, params.joint_num_iters, 0));
        EXPECT_EQ(cv::norm(s8, s_direct, cv::NORM_INF), 0.0) << type;
        EXPECT_EQ(cv::norm(h8, h_direct, cv::NORM_INF), 0.0) << type;

        // 16-bit colour: the high bytes are the same picture.
        const ZGeneralPixelMap deep = to_map(p.image, zpf_bgra16);
        ASSERT_TRUE(finder.process(&deep, eyes, &skin, &hair));
        EXPECT_EQ(cv::norm(from_map(skin), s8, cv::NORM_INF), 0.0);
        EXPECT_EQ(cv::norm(from_map(hair), h8, cv::NORM_INF), 0.0);

        // Grey in 8 and 16 bits: expanded to three channels, the same maps.
        const ZGeneralPixelMap grey8 = to_map(p.image, zpf_y8), grey16 = to_map(p.image, zpf_y16);
        ZGeneralPixelMap s_a, h_a, s_b, h_b;
        ASSERT_TRUE(finder.process(&grey8, eyes, &s_a, &h_a));
        ASSERT_TRUE(finder.process(&grey16, eyes, &s_b, &h_b));
        EXPECT_EQ(cv::norm(from_map(s_a), from_map(s_b), cv::NORM_INF), 0.0);
        EXPECT_EQ(s_a.inq_width(), 160);

        // Two threads on one finder at once give the maps of one.
        ZGeneralPixelMap s1, h1, s2, h2;
        bool ok1 = false, ok2 = false;
        std::thread t1([&] { ok1 = finder.process(&colour, eyes, &s1, &h1); });
        std::thread t2([&] { ok2 = finder.process(&colour, eyes, &s2, &h2); });
        t1.join();
        t2.join();
        ASSERT_TRUE(ok1 && ok2);
        EXPECT_EQ(cv::norm(from_map(s1), s8, cv::NORM_INF), 0.0);
        EXPECT_EQ(cv::norm(from_map(s2), s8, cv::NORM_INF), 0.0);
        EXPECT_EQ(cv::norm(from_map(h1), h8, cv::NORM_INF), 0.0);
        EXPECT_EQ(cv::norm(from_map(h2), h8, cv::NORM_INF), 0.0);
    }
}

TEST(SkinHairFinderProcess, BadInputGivesMapsOrFalse)
{
    DataFolder d;
    d.write_trees();
    d.write_config("cfg_fast.xml", "", k_tree_lists);
    SkinHairFinder finder;
    std::string printed;
    ASSERT_TRUE(init_capturing(finder, d.path, 1, 0, &printed)) << printed;
    const ZVector2 eyes[2] = {ZVector2(1, 0), ZVector2(2, 0)};
    for (int format = 0; format <= 9; ++format)
        for (const cv::Size size : {cv::Size(0, 0), cv::Size(1, 1), cv::Size(3, 2), cv::Size(20000, 1),
                                    cv::Size(40, 30)}) {
            ZGeneralPixelMap image;
            if (size.area() > 0) {
                image.init(size.width, size.height, zpixelformat_t(format));
                std::memset(image.inq_data(), 0x5A, size_t(image.inq_bytes_per_row()) * size_t(size.height));
            }
            ZGeneralPixelMap skin(2, 2, zpf_y8), hair(2, 2, zpf_y8);
            std::memset(skin.inq_data(), 7, 4);
            std::memset(hair.inq_data(), 8, 4);
            testing::internal::CaptureStdout();
            const bool ok = finder.process(&image, eyes, &skin, &hair);
            testing::internal::GetCapturedStdout();
            const bool taken = format == 0 || format == 1 || format == 3 || format == 4;
            if (!taken || size.area() == 0) {
                EXPECT_FALSE(ok) << format << " " << size;
            }
            if (ok) {
                EXPECT_EQ(skin.inq_width(), size.width) << format << " " << size;
                EXPECT_EQ(hair.inq_height(), size.height) << format << " " << size;
                EXPECT_EQ(skin.inq_pixelformat(), zpf_y8);
            } else {
                EXPECT_EQ(skin.inq_width(), 2) << format << " " << size;
                EXPECT_EQ(skin.inq_data()[0], 7) << format << " " << size;
                EXPECT_EQ(hair.inq_data()[3], 8) << format << " " << size;
            }
        }
    // Eyes that are not numbers, null arguments.
    const ZGeneralPixelMap colour = to_map(portrait().image, zpf_bgra8);
    ZGeneralPixelMap skin(2, 2, zpf_y8), hair(2, 2, zpf_y8);
    const ZVector2 bad_eyes[2] = {ZVector2(NAN, 3), ZVector2(4, 5)};
    testing::internal::CaptureStdout();
    EXPECT_FALSE(finder.process(&colour, bad_eyes, &skin, &hair));
    const ZVector2 far_eyes[2] = {ZVector2(1e300, 3), ZVector2(4, 5)};
    EXPECT_FALSE(finder.process(&colour, far_eyes, &skin, &hair));
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(finder.process(nullptr, eyes, &skin, &hair));
    EXPECT_FALSE(finder.process(&colour, nullptr, &skin, &hair));
    EXPECT_FALSE(finder.process(&colour, eyes, nullptr, &hair));
    EXPECT_FALSE(finder.process(&colour, eyes, &skin, nullptr));
    EXPECT_EQ(skin.inq_width(), 2);
}
