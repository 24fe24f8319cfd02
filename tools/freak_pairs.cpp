// freak_pairs: chooses the 512 field pairs of the FREAK descriptor by the
// greedy decorrelation of Alahi et al. (CVPR 2012). Every pair of the 43
// fields is compared on FAST keypoints (threshold 20, non-maximum
// suppression; the 400 strongest of each) of the given pictures, sampled with the descriptor's default
// settings; the pairs are ordered by how near their mean bit is to 0.5, and a
// pair is taken when its correlation with every pair taken before stays
// below a bound, which is raised by 0.05 from 0.2 until 512 pairs are taken.
// The table goes to standard output.
//
// The committed table was made with
//   freak_pairs /usr/share/doc/opencv-doc/examples/data/{baboon,building,fruits,home,aloeL,board,
//       blox,HappyFish,apple,butterfly,orange,starry_night}.jpg
#include "HLXVisionLib/Features/VKeypointDescriptorFREAK.h"

#include <opencv2/features2d.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <vector>

using HLXVisionLib::VKeypointDescriptorFREAK;

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: freak_pairs PICTURE...\n");
        return 2;
    }
    const int n_fields = VKeypointDescriptorFREAK::no_fields;
    std::vector<std::pair<int, int>> candidates;
    for (int a = 0; a < n_fields; ++a)
        for (int b = a + 1; b < n_fields; ++b)
            candidates.emplace_back(a, b);
    const int n_candidates = static_cast<int>(candidates.size());

    // One row of bits per described keypoint.
    std::vector<std::vector<unsigned char>> bits;
    const VKeypointDescriptorFREAK freak;
    for (int i = 1; i < argc; ++i) {
        const cv::Mat grey = cv::imread(argv[i], cv::IMREAD_GRAYSCALE);
        if (grey.empty()) {
            std::fprintf(stderr, "freak_pairs: cannot read %s\n", argv[i]);
            return 1;
        }
        std::vector<cv::KeyPoint> keys;
        cv::FastFeatureDetector::create(20, true)->detect(grey, keys);
        cv::KeyPointsFilter::retainBest(keys, 400);
        cv::Mat integral;
        cv::integral(grey, integral, CV_64F);
        double fields[VKeypointDescriptorFREAK::no_fields];
        for (const cv::KeyPoint& k : keys) {
            float angle = 0;
            if (!freak.sample_fields(integral, grey.cols, grey.rows, k, fields, &angle))
                continue;
            std::vector<unsigned char> row(static_cast<size_t>(n_candidates));
            for (int c = 0; c < n_candidates; ++c)
                row[static_cast<size_t>(c)] = fields[candidates[c].first] > fields[candidates[c].second];
            bits.push_back(std::move(row));
        }
    }
    const double n = static_cast<double>(bits.size());
    std::fprintf(stderr, "freak_pairs: %zu keypoints\n", bits.size());
    if (bits.size() < 100)
        return 1;

    std::vector<double> mean(static_cast<size_t>(n_candidates), 0.0);
    for (const auto& row : bits)
        for (int c = 0; c < n_candidates; ++c)
            mean[static_cast<size_t>(c)] += row[static_cast<size_t>(c)];
    for (double& m : mean)
        m /= n;
    std::vector<int> order(static_cast<size_t>(n_candidates));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return std::fabs(mean[static_cast<size_t>(a)] - 0.5) < std::fabs(mean[static_cast<size_t>(b)] - 0.5);
    });
    // The correlations of all candidate pairs, once.
    std::vector<double> corr(static_cast<size_t>(n_candidates) * n_candidates, 1.0);
    for (int a = 0; a < n_candidates; ++a)
        for (int b = a + 1; b < n_candidates; ++b) {
            const double ma = mean[static_cast<size_t>(a)], mb = mean[static_cast<size_t>(b)];
            double both = 0;
            for (const auto& row : bits)
                both += row[static_cast<size_t>(a)] & row[static_cast<size_t>(b)];
            const double sd = std::sqrt(ma * (1 - ma) * mb * (1 - mb));
            const double c = sd > 0 ? (both / n - ma * mb) / sd : 1.0;
            corr[static_cast<size_t>(a) * n_candidates + b] = c;
            corr[static_cast<size_t>(b) * n_candidates + a] = c;
        }
    auto correlation = [&](int a, int b) { return corr[static_cast<size_t>(a) * n_candidates + b]; };
    std::vector<int> chosen;
    for (double bound = 0.2; chosen.size() < VKeypointDescriptorFREAK::no_pairs && bound <= 1.0; bound += 0.05) {
        for (int c : order) {
            if (chosen.size() >= VKeypointDescriptorFREAK::no_pairs)
                break;
            if (std::find(chosen.begin(), chosen.end(), c) != chosen.end())
                continue;
            bool free = true;
            for (int t : chosen)
                if (std::fabs(correlation(c, t)) >= bound) {
                    free = false;
                    break;
                }
            if (free)
                chosen.push_back(c);
        }
        std::fprintf(stderr, "freak_pairs: bound %.2f, %zu pairs\n", bound, chosen.size());
    }
    for (size_t i = 0; i < chosen.size(); ++i)
        std::printf("%s{%d, %d},%s", (i % 8 == 0) ? "    " : " ", candidates[static_cast<size_t>(chosen[i])].first,
                    candidates[static_cast<size_t>(chosen[i])].second, (i % 8 == 7) ? "\n" : "");
    return chosen.size() == VKeypointDescriptorFREAK::no_pairs ? 0 : 1;
}
