// The array file: the number of dimensions and the dimensions as 32-bit
// little-endian integers, then the elements in storage order. No magic, no
// version, no element-type tag: the reading class decides the element size.
#include "HLXVisionLib/Arrays/VArrayBase.h"

#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/InputOutput/VFile.h"

namespace HLXVisionLib {

int VArrayBase::inq_datatype_size() const
{
    switch (inq_type()) {
    case 'd': return 8;
    case 'f':
    case 'i': return 4;
    default: return 1;
    }
}

bool VArrayBase::dims_acceptable(const std::vector<int>& new_dims, long long bytes_left, int element_size,
                                 long long* n) const
{
    long long product = 1;
    for (int d : new_dims) {
        if (d < 0)
            return false;
        product *= d;
        // Checked after every factor: five factors below 2^31 could
        // otherwise leave the 64-bit range.
        if (product > s_max_read_elements)
            return false;
    }
    if (bytes_left >= 0 && product * element_size > bytes_left)
        return false;
    *n = product;
    return true;
}

void VArrayBase::take_dims(const std::vector<int>& new_dims, int n)
{
    for (size_t i = 0; i < dims.size(); ++i)
        dims[i] = i < new_dims.size() ? new_dims[i] : 1;
    count = n;
}

bool VArrayBase::write(VFile* file) const
{
    const int n = static_cast<int>(inq_max_no_dims());
    if (!file->write(&n, 4, 1))
        return false;
    if (!file->write(dims.data(), 4, static_cast<unsigned int>(n)))
        return false;
    return file->write(inq_void_ptr(), static_cast<unsigned int>(inq_datatype_size()), static_cast<unsigned int>(count));
}

// Dimensions that are negative, multiply beyond the int range or promise
// more elements than the file holds are refused before anything is
// allocated: the array is then left empty and the result is false.
bool VArrayBase::read(VFile* file)
{
    int k = 0;
    if (!file->read(&k, 4, 1))
        return false;
    if (k != static_cast<int>(inq_max_no_dims())) {
        VWarn("VArray::Read - maximum number of dimensions does not agree\n");
        return false;
    }
    std::vector<int> new_dims(static_cast<size_t>(k), 0);
    if (!file->read(new_dims.data(), 4, static_cast<unsigned int>(k))) {
        clear();
        return false;
    }
    long long n = 0;
    if (!dims_acceptable(new_dims, file->inq_nbytes_left(), inq_datatype_size(), &n)) {
        clear();
        return false;
    }
    clear();
    create_memory(static_cast<int>(n));
    take_dims(new_dims, static_cast<int>(n));
    if (!file->read(inq_void_ptr(), static_cast<unsigned int>(inq_datatype_size()), static_cast<unsigned int>(n))) {
        clear();
        return false;
    }
    return true;
}

bool VArrayBase::save_binary(const VString& path, bool overwrite) const
{
    if (VFile::exists(path) && !overwrite) {
        VWarn("VArrayBase::save_binary - file exists and overwrite is false\n");
        return false;
    }
    VFile file(path, VFile::WRITE);
    if (!file.inq_is_open()) {
        VWarn("VArrayBase::save_binary - could not open file\n");
        return false;
    }
    const bool ok = write(&file);
    file.close();
    return ok;
}

bool VArrayBase::load_binary(const VString& path)
{
    clear();
    VFile file(path, VFile::READ);
    if (!file.inq_is_open()) {
        VWarn("VArrayBase::load_binary - could not open file\n");
        return false;
    }
    const bool ok = read(&file);
    file.close();
    return ok;
}

}  // namespace HLXVisionLib
