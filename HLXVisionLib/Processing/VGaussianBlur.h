// VGaussianBlur: Gaussian smoothing of arrays and images through OpenCV
// (replicated borders, one sigma for both directions), and a fast
// approximate Gaussian for 8-bit planes built from three box blurs.
//
//   VArray smooth = VGaussianBlur::blur(depth_map, 2.0);
//   VImage soft = VGaussianBlur(1.5, 0).apply(photo);
//   VImage quick = VGaussianBlur::blur_approx(photo, 4);
//
// Kernel sizes: 0 lets OpenCV derive the size from sigma; the forms that
// take a sigma without a size use calculate_kernel_size. A sigma that is
// not finite, or not positive while the size is left to OpenCV, and a
// negative or even kernel size warn and leave the values as they are.
#pragma once

namespace HLXVisionLib {

class VArray;
class VImage;

class VGaussianBlur
{
public:
    // Sigma 1.0, kernel size 0.
    VGaussianBlur();
    VGaussianBlur(double sigma, int kernel_size);

    double inq_sigma() const { return sigma; }
    int inq_kernel_size() const { return kernel_size; }
    void set_sigma(double s) { sigma = s; }
    void set_kernel_size(int k) { kernel_size = k; }

    // A copy with every layer (every rows x columns plane) blurred with the
    // object's sigma and kernel size.
    VArray apply(const VArray& array) const;
    // The same with the given sigma and the kernel size from it.
    VArray apply(const VArray& array, double sigma) const;
    // One rows x cols plane of doubles blurred in place: with the object's
    // sigma and kernel size, or with the given sigma and the size from it.
    void apply(double* data, int rows, int cols) const;
    void apply(double* data, int rows, int cols, double sigma) const;
    // One 8-bit plane in place, the kernel size from sigma.
    void apply(unsigned char* data, int rows, int cols, double sigma) const;
    // A copy with each layer blurred as an 8-bit plane with the object's
    // sigma and the kernel size from it.
    VImage apply(const VImage& image) const;

    // apply with a temporary object of that sigma (kernel size 0 for the
    // array form, the size from sigma for the image form).
    static VArray blur(const VArray& array, double sigma);
    static VImage blur(const VImage& image, double sigma);
    // blur of every layer, then, at every row and column, the values across
    // the layers blurred as a 1 x layers vector (kernel size from sigma,
    // along the layers only).
    static VArray blur_3d(const VArray& array, double sigma);

    // k = (int)(2.5 sigma), plus 1 when even: 3 for 1.0, 5 for 2.0, 1 for
    // 0.3.
    static int calculate_kernel_size(double sigma);

    // The approximate blur of every layer: three box blurs whose widths
    // follow from the integer sigma. The image is scratch.
    static VImage blur_approx(VImage image, int sigma);
    // One rows x cols plane: result in dst, src overwritten. The two buffers
    // must be distinct.
    static void blur_approx(unsigned char* dst, unsigned char* src, int rows, int cols, int sigma);
    // The three box radii blur_approx uses for sigma, in pass order; false
    // (radii untouched) for a sigma above max_approx_sigma in size.
    static bool inq_approx_radii(int sigma, int radii[3]);
    // One box blur of the radius: result in dst, src used as scratch (src
    // copied into dst, the rows of dst blurred into src, then the columns of
    // src into dst). Lines are extended by their end values, so any radius
    // is defined.
    static void blur_approx_internal(unsigned char* dst, unsigned char* src, int rows, int cols, int radius);
    // The passes alone: each row (each column) of src box-blurred into dst.
    static void blur_approx_internal_h(unsigned char* dst, const unsigned char* src, int rows, int cols, int radius);
    static void blur_approx_internal_v(unsigned char* dst, const unsigned char* src, int rows, int cols, int radius);

    // The largest sigma the approximate blur takes in size; beyond it the
    // box widths leave integer range.
    static constexpr int max_approx_sigma = 1 << 20;

private:
    double sigma = 1.0;
    int kernel_size = 0;
};

}  // namespace HLXVisionLib
