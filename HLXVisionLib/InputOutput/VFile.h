// VFile: the file stream of the vision library. Binary files have no header:
// they are the values written, in order, little-endian and without padding
// (bool and int 4 bytes, char 1, double 8; a string is a 32-bit byte count
// and its UTF-8 bytes). Two text modes write strings as they are and read
// them line by line.
//
// Only opening throws (VException, "Failed to open file: " and the path);
// every other failure is a false result, after a VWarn where a mode or a
// closed file is the cause.
#pragma once

#include "HLXVisionLib/Base/VString.h"

#include <list>
#include <map>
#include <vector>

class QFile;
class QTextStream;

namespace HLXVisionLib {

class VArray;
class VArrayInt;
class VCharCompressedArray;
class VContour;
class VContourVec;
class VEllipse;
class VImage;
class VLineSegment2D;
class VLineSegment2DVec;
class VPoint2D;
class VPartition;
class VPoint2DVec;
class VPriority;
class VProbModelCat;
class VProbModelGauss;
class VProbModelMVarGauss;
class VProbModelMVarGaussSMW;
class VRect;
class VStringVector;

class VFile
{
public:
    enum VFileMode { READ = 0, WRITE = 1, APPEND = 2, WRITE_TEXT = 3, READ_TEXT = 4 };

    VFile();
    VFile(const VString& path, VFileMode mode);
    ~VFile();
    VFile(const VFile&) = delete;
    VFile& operator=(const VFile&) = delete;

    // Closes any open file first; throws VException when path cannot be
    // opened in mode.
    void open(const VString& path, VFileMode mode);
    void close();
    // Hands buffered bytes to the system; false when none is open or the
    // system refuses them (a full disk shows here, not in write).
    bool flush();
    bool inq_is_open() const;
    VFileMode inq_mode() const { return mode; }
    // True whenever a file is open (the move itself is not checked).
    bool seek(long pos);
    long inq_pos() const;

    // Raw bytes: size times count.
    bool write(const void* data, unsigned int size, unsigned int count);
    bool read(void* data, unsigned int size, unsigned int count);

    bool write(bool value);
    bool write(char value);
    bool write(int value);
    bool write(unsigned int value);
    bool write(double value);
    // Binary modes: the UTF-8 byte count and bytes; WRITE_TEXT: the text
    // as it is, without a line end.
    bool write(const VString& text);
    // A text literal is a string, not a bool.
    bool write(const char* text) { return write(VString(text)); }

    bool read(bool* value);
    bool read(char* value);
    bool read(int* value);
    bool read(unsigned int* value);
    bool read(double* value);

    // --- Records and containers (VFile_records.cpp) ---------------------------
    // A point is x, y (doubles) and its set flag (bool), 20 bytes; a
    // rectangle its centre x and y, width, height and angle (doubles), 40
    // bytes, read back through set_by_center. A container is a 32-bit count
    // and its elements; a reader fails on a count that is negative or above
    // what the bytes left can hold, before growing anything; after an
    // element that fails, the remaining ones are appended as defaults
    // without being read. Maps go in key order; their readers add to what
    // the map holds and keep a value whose key is already there.
    bool write(const VPoint2D& p);
    bool read(VPoint2D* p);
    bool write(const VRect& r);
    bool read(VRect* r);
    bool write(const std::vector<double>& v);
    bool read(std::vector<double>* v);
    bool write(const std::list<double>& v);
    bool read(std::list<double>* v);
    bool write(const std::vector<int>& v);
    bool read(std::vector<int>* v);
    bool write(const std::vector<unsigned int>& v);
    bool read(std::vector<unsigned int>* v);
    bool write(const std::vector<VString>& v);
    bool read(std::vector<VString>* v);
    bool write(const VStringVector& v);
    bool read(VStringVector* v);
    bool write(const std::vector<VRect>& v);
    bool read(std::vector<VRect>* v);
    bool write(const std::vector<VPoint2D>& v);
    bool read(std::vector<VPoint2D>* v);
    bool write(const std::vector<std::vector<VPoint2D>>& v);
    bool read(std::vector<std::vector<VPoint2D>>* v);
    // Point vectors, contours and contour lists in their own encodings; the
    // readers of vectors of them add to what the vector holds.
    bool write(const VPoint2DVec& v);
    bool read(VPoint2DVec* v);
    bool write(const VContour& c);
    bool read(VContour* c);
    bool write(const VContourVec& c);
    bool read(VContourVec* c);
    bool write(const VEllipse& e);
    bool read(VEllipse* e);
    bool write(const std::vector<VPoint2DVec>& v);
    bool read(std::vector<VPoint2DVec>* v);
    bool write(const std::vector<VContourVec>& v);
    bool read(std::vector<VContourVec>* v);
    // A segment is its two end points, 40 bytes; it is set from whatever
    // was read, and true when both points were.
    bool write(const VLineSegment2D& s);
    bool read(VLineSegment2D* s);
    bool write(const VLineSegment2DVec& v);
    bool read(VLineSegment2DVec* v);
    bool write(const std::vector<VLineSegment2D>& v);
    bool read(std::vector<VLineSegment2D>* v);
    bool write(const std::vector<std::vector<VLineSegment2D>>& v);
    bool read(std::vector<std::vector<VLineSegment2D>>* v);
    bool write(const std::vector<VLineSegment2DVec>& v);
    bool read(std::vector<VLineSegment2DVec>* v);
    // A univariate Gaussian is its mean and its variance (doubles), 16
    // bytes, read back through VProbModelGauss::set when both arrived
    // (VFile_models.cpp).
    bool write(const VProbModelGauss& g);
    bool read(VProbModelGauss* g);
    // A multivariate Gaussian in its own form (VProbModelMVarGauss::write
    // and read); a vector of them is a count and that many records.
    bool write(const VProbModelMVarGauss& g);
    bool read(VProbModelMVarGauss* g);
    bool write(const std::vector<VProbModelMVarGauss>& v);
    bool read(std::vector<VProbModelMVarGauss>* v);
    // Partitions and priority orders in their own encodings; their results.
    bool write(const VPartition& p);
    bool read(VPartition* p);
    bool write(const VPriority& p);
    bool read(VPriority* p);
    bool write(const std::vector<VPriority>& v);
    bool read(std::vector<VPriority>* v);
    // Whether n elements of at least min_size bytes each can follow in the
    // file; a negative n, or one the bytes left cannot hold, warns.
    bool inq_count_fits(int n, long long min_size);
    // Arrays, images and masks in their own encodings.
    bool write(const VArray& a);
    bool read(VArray* a);
    bool write(const VArrayInt& a);
    bool read(VArrayInt* a);
    bool write(const VImage& image);
    bool read(VImage* image);
    bool write(const VCharCompressedArray& mask);
    bool read(VCharCompressedArray* mask);
    bool write(const std::vector<VArray>& v);
    bool read(std::vector<VArray>* v);
    bool write(const std::vector<VArrayInt>& v);
    bool read(std::vector<VArrayInt>* v);
    bool write(const std::vector<std::vector<VArray>>& v);
    bool read(std::vector<std::vector<VArray>>* v);
    bool write(const std::vector<VImage>& v);
    bool read(std::vector<VImage>* v);
    bool write(const std::map<VString, VArray>& m);
    bool read(std::map<VString, VArray>* m);
    bool write(const std::map<VString, double>& m);
    bool read(std::map<VString, double>* m);
    bool write(const std::map<VString, unsigned int>& m);
    bool read(std::map<VString, unsigned int>* m);
    // A categorical model as its probability array alone; reading passes
    // the array to VProbModelCat::set and fails when set refuses it.
    bool write(const VProbModelCat& m);
    bool read(VProbModelCat* m);
    // The low-rank-plus-diagonal Gaussian in its own encoding; its result.
    bool write(const VProbModelMVarGaussSMW& m);
    bool read(VProbModelMVarGaussSMW* m);
    // Arrays as 32-bit floats (VArray::write_as_float); a vector of them is
    // a count and that many records.
    bool write_as_float(const VArray& a);
    bool read_as_float(VArray* a);
    bool write_as_float(const std::vector<VArray>& v);
    bool read_as_float(std::vector<VArray>* v);
    // The zlib image block: rows, columns, layers and the compressed length
    // n (unsigned 32 bits each), then the pixel bytes as one zlib stream at
    // level 9. A block whose header is cut short, or whose size exceeds
    // 2^31 - 1 bytes or what n compressed bytes can inflate to (1032 x n),
    // is not read: nothing is allocated, the image stays and the result is
    // false. Otherwise the image becomes zero-filled at the stored size and
    // the result is true only when the stream inflated to exactly the
    // image's bytes.
    bool write_compressed(const VImage& image);
    bool read_compressed(VImage* image);

    // READ: a string as written (a count above the bytes left fails before
    // anything is allocated); READ_TEXT: the next line without its end.
    // The target is unchanged on failure.
    bool read(VString* text);

    // The bytes between the position and the end of the file; 0 when none
    // is open.
    long long inq_nbytes_left() const;

    // File utilities.
    static bool VFileExists(const VString& path);
    static bool exists(const VString& path);
    static bool remove_file(const VString& path);
    // False without copying when dst exists and overwrite is false, when
    // src is missing, or when both name the same file.
    static bool copy_file(const VString& src, const VString& dst, bool overwrite);
    static bool move_file(const VString& src, const VString& dst, bool overwrite);
    static VString inq_extension(const VString& path);
    static VString inq_basename(const VString& path);
    static VString inq_filename_without_extension(const VString& path);
    static VString inq_filename(const VString& path);
    static VString inq_directory(const VString& path);
    static VString inq_directory_absolute_path(const VString& path);
    static bool inq_is_jpg(const VString& path);
    static bool inq_is_png(const VString& path);
    static bool inq_is_tiff(const VString& path);
    static bool inq_is_xml(const VString& path);
    static bool inq_is_image(const VString& path);
    static bool inq_is_movie(const VString& path);
    static void write_text_file(const VString& path, const VString& text);

private:
    bool can_read();
    bool can_write();
    bool write_bytes(const void* data, long long n);
    bool read_bytes(void* data, long long n);

    QFile* file = nullptr;
    QTextStream* text_stream = nullptr;
    VFileMode mode = READ;
};

}  // namespace HLXVisionLib
