// skin_patch: draws the skin texture that the skin fine detail tiles over
// smoothed skin, "skin_patch_85.png" (85 pixels a centimetre, 6 cm square),
// into a folder. No photographed skin patch ships: the texture is drawn
// around a light skin tone from band-limited noise (three scales, from
// surface grain to blotches), pores (small soft dark dots, about 40 a square
// centimetre) and fine creases (thin soft lines in two main directions).
// Every part wraps around the square's edges, so the tile repeats without
// seams. The drawing is fixed by its seed: the same file on every build.
//
//   skin_patch FOLDER
#include "BodySculpting/Manipulation/SkinFineDetail.h"
#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Image/VImage.h"
#include "HLXVisionLib/Processing/VGaussianBlur.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

using namespace HLXVisionLib;

namespace {

constexpr int kSide = 510;  // 6 cm at 85 pixels a centimetre
constexpr double kPi = 3.14159265358979323846;

// A small fixed generator (SplitMix64), so the picture is the same whatever
// the standard library.
struct Random
{
    std::uint64_t state;
    std::uint64_t next()
    {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [0, 1).
    double uniform() { return static_cast<double>(next() >> 11) / 9007199254740992.0; }
    double centred() { return 2.0 * uniform() - 1.0; }
};

// Zero-mean noise blurred with sigma on the torus: the blur runs over a
// 3 x 3 tiling of the noise and the middle copy is kept; scaled to unit
// standard deviation.
std::vector<double> periodic_noise(Random* rng, double sigma)
{
    const int n = kSide, big = 3 * kSide;
    std::vector<double> white(static_cast<size_t>(n) * n);
    for (double& v : white)
        v = rng->centred();
    VArray tiled(static_cast<unsigned int>(big), static_cast<unsigned int>(big));
    for (int y = 0; y < big; ++y)
        for (int x = 0; x < big; ++x)
            *tiled.inq_data_ptr(static_cast<unsigned int>(y), static_cast<unsigned int>(x)) =
                white[static_cast<size_t>(y % n) * n + x % n];
    const VArray blurred = VGaussianBlur::blur(tiled, sigma);
    std::vector<double> out(static_cast<size_t>(n) * n);
    double sum = 0.0, sq = 0.0;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const double v = *blurred.inq_data_ptr(static_cast<unsigned int>(y + n), static_cast<unsigned int>(x + n));
            out[static_cast<size_t>(y) * n + x] = v;
            sum += v;
            sq += v * v;
        }
    const double mean = sum / out.size();
    const double sd = std::sqrt(std::max(1e-12, sq / out.size() - mean * mean));
    for (double& v : out)
        v = (v - mean) / sd;
    return out;
}

// The shortest difference between two coordinates on the torus.
double wrapped(double d)
{
    d = std::fmod(d, static_cast<double>(kSide));
    if (d > kSide / 2.0)
        d -= kSide;
    if (d < -kSide / 2.0)
        d += kSide;
    return d;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: skin_patch FOLDER\n");
        return 2;
    }
    const std::string folder(argv[1]);
    const int n = kSide;
    Random rng{0x5EEDF00Dull};

    // Brightness offsets in grey levels: grain, mottling and blotches.
    std::vector<double> shade(static_cast<size_t>(n) * n, 0.0);
    const std::vector<double> grain = periodic_noise(&rng, 1.2);
    const std::vector<double> mottle = periodic_noise(&rng, 5.0);
    const std::vector<double> blotch = periodic_noise(&rng, 18.0);
    for (size_t i = 0; i < shade.size(); ++i)
        shade[i] = 3.0 * grain[i] + 2.5 * mottle[i] + 3.5 * blotch[i];

    // Pores: soft dark dots of radius 2-4 pixels, one every 2.5 mm or so.
    const int pores = static_cast<int>(40.0 * 36.0);
    for (int k = 0; k < pores; ++k) {
        const double cx = rng.uniform() * n, cy = rng.uniform() * n;
        const double radius = 2.0 + 2.0 * rng.uniform();
        const double depth = 8.0 + 10.0 * rng.uniform();
        const int reach = static_cast<int>(std::ceil(3.0 * radius));
        for (int dy = -reach; dy <= reach; ++dy)
            for (int dx = -reach; dx <= reach; ++dx) {
                const int x = ((static_cast<int>(cx) + dx) % n + n) % n;
                const int y = ((static_cast<int>(cy) + dy) % n + n) % n;
                const double ex = wrapped(x + 0.5 - cx), ey = wrapped(y + 0.5 - cy);
                shade[static_cast<size_t>(y) * n + x] -= depth * std::exp(-(ex * ex + ey * ey) / (radius * radius));
            }
    }

    // Creases: straight soft lines about 1.5 pixels wide and 1-3 mm long,
    // mostly along two directions that cross at about 70 degrees.
    const int creases = 260;
    for (int k = 0; k < creases; ++k) {
        const double base = (k % 2 ? 0.35 : -0.87) + 0.25 * rng.centred();
        const double ux = std::cos(base * kPi / 2.0), uy = std::sin(base * kPi / 2.0);
        const double cx = rng.uniform() * n, cy = rng.uniform() * n;
        const double half_length = 0.5 * (8.5 + 17.0 * rng.uniform());
        const double depth = 5.0 + 6.0 * rng.uniform();
        const int reach = static_cast<int>(std::ceil(half_length + 4.0));
        for (int dy = -reach; dy <= reach; ++dy)
            for (int dx = -reach; dx <= reach; ++dx) {
                const int x = ((static_cast<int>(cx) + dx) % n + n) % n;
                const int y = ((static_cast<int>(cy) + dy) % n + n) % n;
                const double ex = wrapped(x + 0.5 - cx), ey = wrapped(y + 0.5 - cy);
                const double along = ex * ux + ey * uy, across = -ex * uy + ey * ux;
                if (std::fabs(along) > half_length)
                    continue;
                const double fade = 1.0 - std::pow(std::fabs(along) / half_length, 4.0);
                shade[static_cast<size_t>(y) * n + x] -= depth * fade * std::exp(-across * across / 1.1);
            }
    }

    // Around a light skin tone; the red layer varies least, blue most.
    const double tone[3] = {222.0, 176.0, 152.0};
    const double gain[3] = {0.85, 1.0, 1.1};
    VImage patch(static_cast<unsigned int>(n), static_cast<unsigned int>(n), 3);
    for (unsigned int l = 0; l < 3; ++l)
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                const double v = tone[l] + gain[l] * shade[static_cast<size_t>(y) * n + x];
                *patch.inq_data_ptr(static_cast<unsigned int>(y), static_cast<unsigned int>(x), l) =
                    static_cast<unsigned char>(std::lround(std::min(255.0, std::max(0.0, v))));
            }

    const std::string path = folder + "/" + BodySculpting::SkinFineDetail::s_patch_file_name;
    // Written beside the target and moved over it, so a failed run leaves
    // the old file.
    const std::string part = folder + "/part-" + BodySculpting::SkinFineDetail::s_patch_file_name;
    if (!patch.save(VString(part))) {
        std::fprintf(stderr, "skin_patch: cannot write %s\n", part.c_str());
        return 1;
    }
    if (std::rename(part.c_str(), path.c_str()) != 0) {
        std::fprintf(stderr, "skin_patch: cannot replace %s\n", path.c_str());
        return 1;
    }
    return 0;
}
